// Waiting with the event loop running, by the clock: a step of the loop
// may take far longer than it asks for on a loaded machine, and a check
// that reads whole tables costs too much to make at every step.
#pragma once

#include <chrono>
#include <functional>

namespace endtoend {

// Runs the event loop in short steps until `done` holds or `timeout` has
// passed; whether it came to hold.
bool runEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

// `check` asked at most once per `period`; false in between.
std::function<bool()> atMostEvery(std::chrono::milliseconds period, std::function<bool()> check);

} // namespace endtoend
