// morva post: one message of a service's scheme, or a series at a rate,
// with the replies printed or counted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "commands.h"
#include "failure.h"
#include "field_input.h"
#include "record_format.h"

namespace morva::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Posts one message, or a paced series of it, and matches the replies to the posts. The options
// pass through post, which connects, looks the message up in the publisher's scheme, fills one
// record from the field=value arguments and sends that record repeatedly under a new user id. The
// ReplyCollector shares those ids with the sending loop: it notes each send time and settles the
// id when a reply or time-out arrives. It has no lock, so its callback must not run at the same
// time as the loop. A failure is held until the summary of a series has been printed.
struct PostOptions {
    std::string url;
    std::string service;
    std::string message;
    std::vector<std::string> assignments;
    bool reply = false;
    uint32_t timeoutMs = 10000;
    std::string bodyFormat = "w6binfmt";
    std::string output = "dump";
    uint32_t repeat = 0;
    double rate = 0;
};

// Replies and time-outs of the posted messages, matched by their user id.
class ReplyCollector {
public:
    ReplyCollector(const PostOptions &options, const mv_scheme_desc_t *scheme, bool printEach)
        : options_(options), scheme_(scheme), printEach_(printEach)
    {
    }

    static uint32_t callback(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *self)
    {
        auto *collector = static_cast<ReplyCollector *>(self);
        try {
            collector->handle(*msg);
        } catch (...) {
            // An exception must not unwind through the library that makes this call, so it is
            // parked here and thrown again by the sending or waiting loop through rethrow.
            collector->error_ = std::current_exception();
        }
        return 0;
    }

    void sent(uint32_t userId) { sentAt_[userId] = Clock::now(); }
    // Counts what is still unanswered as timed out.
    void expireUnanswered()
    {
        timeouts_ += static_cast<uint32_t>(sentAt_.size());
        sentAt_.clear();
    }
    // A time-out settles a message as much as a reply does, so the waiting loop can end when this
    // reaches the number sent.
    uint32_t answered() const { return replies_ + timeouts_; }
    uint32_t replies() const { return replies_; }
    uint32_t timeouts() const { return timeouts_; }
    // Not const, because printSummary sorts the values in place.
    std::vector<double> &latencies() { return latenciesMs_; }
    void rethrow() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void handle(const mv_msg_t &msg)
    {
        // Other message types must be dropped before the cast below, which reads the message as a
        // data record.
        if (msg.type != MV_MSG_DATA && msg.type != MV_MSG_MQ_TIMEOUT)
            return;
        const auto &data = reinterpret_cast<const mv_msg_data_t &>(msg);
        auto sentAt = sentAt_.find(data.user_id);
        if (sentAt == sentAt_.end())
            return; // not one of ours, or answered already
        if (msg.type == MV_MSG_DATA) {
            ++replies_;
            // Time-outs add no latency, so the percentiles describe real replies alone.
            latenciesMs_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt->second).count());
        } else {
            ++timeouts_;
        }
        // Erasing the id makes a second reply, or a time-out after the reply, find nothing and go
        // uncounted.
        sentAt_.erase(sentAt);
        if (printEach_)
            print(data);
    }

    void print(const mv_msg_data_t &data) const
    {
        if (options_.output == "dump") {
            std::cout << dumpText(reinterpret_cast<const mv_msg_t &>(data), scheme_) << std::endl;
            return;
        }
        Json line = Json::object();
        line["user_id"] = data.user_id;
        if (data.type == MV_MSG_MQ_TIMEOUT) {
            line["timeout"] = true;
        } else {
            const mv_message_desc_t *message = data.msg_name != nullptr ? messageNamed(scheme_, data.msg_name)
                                                                        : nullptr;
            line["message"] = data.msg_name != nullptr ? Json(data.msg_name) : Json(nullptr);
            line["msg_id"] = data.msg_id;
            std::vector<std::string> escaped;
            // The fields are read by their offsets in the scheme's message, so a body shorter than
            // that record, or one of an unknown name, is shown as hexadecimal instead.
            if (message != nullptr && data.data_size >= message->size) {
                line["fields"] = recordJson(*message, data.data, nullptr, 0, &escaped);
                if (!escaped.empty())
                    line["escaped"] = escaped;
            } else
                line["data"] = hexText(data.data, data.data_size);
        }
        std::cout << jsonLine(line) << std::endl;
    }

    const PostOptions &options_;
    const mv_scheme_desc_t *scheme_;
    // False for a series, which reports its replies in the summary instead of one by one.
    bool printEach_;
    // Send times of the messages still waiting for an answer, by user id.
    std::map<uint32_t, Clock::time_point> sentAt_;
    uint32_t replies_ = 0;
    uint32_t timeouts_ = 0;
    std::vector<double> latenciesMs_;
    std::exception_ptr error_;
};

void fillMessage(const mv_message_desc_t &message, mv_msg_data_t &msg, const std::vector<std::string> &assignments)
{
    for (const std::string &assignment : assignments) {
        // Splits at the first equals sign, so the value may hold more of them: "a=b=c" sets a to
        // "b=c". If a field is named twice, the later value overwrites the earlier one.
        size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0)
            throw Failure(kExitUsage, assignment + " is not field=value");
        std::string name = assignment.substr(0, equals);
        const mv_field_desc_t *field = fieldNamed(message, name);
        if (field == nullptr)
            throw Failure(kExitNotFound, std::string(message.name) + " has no field " + name);
        if (!writeFieldText(*field, msg.data, assignment.substr(equals + 1)))
            throw Failure(kExitUsage, assignment + ": not a value of the type " + field->type);
    }
}

// The value at `fraction` (0..1] of the sorted values, by nearest rank.
double percentile(const std::vector<double> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    // Needs ascending values. With 5 values, 0.50 gives ceil(2.5) = 3, the third value; with 4
    // values, 0.99 gives ceil(3.96) = 4, the last. The clamp keeps the rank within 1 to the size,
    // so the index stays in range.
    auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void printSummary(const PostOptions &options, uint32_t total, uint32_t sent, ReplyCollector &collector)
{
    std::vector<double> &latencies = collector.latencies();
    // percentile and the maximum taken from back() both depend on this order.
    std::sort(latencies.begin(), latencies.end());
    Json latency = Json::object();
    latency["p50"] = percentile(latencies, 0.50);
    latency["p90"] = percentile(latencies, 0.90);
    latency["p99"] = percentile(latencies, 0.99);
    latency["max"] = latencies.empty() ? 0.0 : latencies.back();
    if (options.output == "json") {
        Json line = Json::object();
        line["sent"] = sent;
        line["replies"] = collector.replies();
        line["timeouts"] = collector.timeouts();
        // Cannot wrap around, since the sending loop stops as soon as sent reaches total.
        line["not_sent"] = total - sent;
        line["latency_ms"] = latency;
        std::cout << jsonLine(line) << std::endl;
        return;
    }
    std::printf("sent %u, replies %u, time-outs %u, not sent %u", sent, collector.replies(), collector.timeouts(),
                total - sent);
    if (options.reply)
        std::printf("; latency ms p50 %.3f p90 %.3f p99 %.3f max %.3f", latency["p50"].get<double>(),
                    latency["p90"].get<double>(), latency["p99"].get<double>(), latency["max"].get<double>());
    std::printf("\n");
    std::fflush(stdout);
}

// A message record of the publisher, freed with the object.
class Message {
public:
    // Keeps a reference to the publisher, which must outlive the message because the destructor
    // needs its handle. If check throws, the destructor does not run.
    Message(const Publisher &publisher, const std::string &name) : publisher_(publisher)
    {
        check(mv_pub_msgnew(publisher.handle(), MV_KEY_NAME, name.c_str(), &msg_), "new message " + name);
    }
    ~Message() { mv_pub_msgfree(publisher_.handle(), msg_); }
    // A copy would free the same record a second time.
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    mv_msg_data_t &record() { return *msg_; }

private:
    const Publisher &publisher_;
    mv_msg_data_t *msg_ = nullptr;
};

void post(const CommonOptions &common, const PostOptions &options)
{
    // A semicolon separates settings in the string built below, so "A;timeout=5" would slip in a
    // setting of its own.
    if (options.service.find(';') != std::string::npos)
        throw Failure(kExitUsage, "SERVICE is a name; give its settings as options");
    Environment environment(common);
    Connection connection(options.url, common);
    // The name morva_post is the one the reply listener gives as its ref; change both together.
    Publisher publisher(connection, "w6mq://" + options.service + ";name=morva_post;timeout=" +
                                        std::to_string(options.timeoutMs) + ";format=" + options.bodyFormat);
    const mv_scheme_desc_t *scheme = publisher.scheme();
    const mv_message_desc_t *message = messageNamed(scheme, options.message);
    if (message == nullptr)
        throw Failure(kExitNotFound, "the scheme of " + options.service + " has no message " + options.message);

    // --repeat 1 is a series too: it prints a summary, while a post without --repeat prints its
    // reply.
    bool series = options.repeat > 0;
    // Declared before the listener, and therefore destroyed after it, because the listener holds a
    // pointer to the collector.
    ReplyCollector collector(options, scheme, !series);
    std::optional<Listener> replies;
    if (options.reply) {
        replies.emplace(connection, "w6mqreply://;ref=morva_post;format=" + options.bodyFormat,
                        &ReplyCollector::callback, &collector);
        // Opened before the first post, so that a quick reply finds the listener in place.
        replies->open("");
    }
    Message msg(publisher, options.message);
    fillMessage(*message, msg.record(), options.assignments);

    uint32_t total = series ? options.repeat : 1;
    uint32_t flags = options.reply ? MV_POST_WANT_REPLY : 0;
    auto start = Clock::now();
    uint32_t sent = 0;
    // A failure midway (a lost node, a refused post) ends the series, but
    // the summary of what went before still comes first.
    std::optional<Failure> failure;
    try {
        while (sent < total && !stopRequested()) {
            // Due times count from the start and not from the previous post, so small delays do
            // not add up: at 50 a second, the post after 10 sent is due 0.2 s after the start. A
            // rate of 0 makes each post due at once.
            auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options.rate > 0 ? sent / options.rate : 0.0));
            auto now = Clock::now();
            if (now < due) {
                auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
                // Pumping handles replies during the wait. The cap of 100 ms brings the loop back
                // regularly to look for a stop request.
                if (options.reply)
                    connection.pump(static_cast<uint32_t>(std::min<long long>(waitMs, 100)));
                else
                    std::this_thread::sleep_for(due - now);
                collector.rethrow();
                // Goes back to test the stop request and the due time again, as the pump may have
                // returned before the post is due.
                continue;
            }
            // Ids run from 1 upwards without repeats, which the collector needs since it keeps one
            // send time per id.
            msg.record().user_id = sent + 1;
            // Noted before the post, so that the id is already known when its reply arrives.
            if (options.reply)
                collector.sent(msg.record().user_id);
            check(mv_pub_post(publisher.handle(), &msg.record(), flags), "posting " + options.message);
            // Reached after check has passed, so a refused post is not counted as sent.
            ++sent;
        }
        // A reply the library could not read never comes, and neither does
        // its time-out: waiting ends a little after the last time-out was due.
        auto giveUp = Clock::now() + std::chrono::milliseconds(options.timeoutMs) + std::chrono::seconds(2);
        // With the default time-out of 10000 ms, this waits at most about 12 s after the last
        // post. Without --reply it does not wait at all.
        while (options.reply && collector.answered() < sent && !stopRequested() && Clock::now() < giveUp) {
            connection.pump(100);
            collector.rethrow();
        }
    } catch (const Failure &error) {
        failure = error;
    }
    collector.expireUnanswered();
    if (series)
        printSummary(options, total, sent, collector);
    if (failure)
        throw *failure;
    // A stopped run ends normally: replies still missing at that moment do not turn into exit code
    // 3.
    if (stopRequested())
        return;
    if (collector.timeouts() > 0)
        throw Failure(kExitTimeout, std::to_string(collector.timeouts()) + " of " + std::to_string(sent) +
                                        " replies did not come within " + std::to_string(options.timeoutMs) + " ms");
}

} // namespace

void addPostCommand(CLI::App &app, const CommonOptions &common)
{
    // Shared with the callback, which runs during app.parse when this function has long returned.
    auto options = std::make_shared<PostOptions>();
    CLI::App *command = app.add_subcommand("post", "send a message of a service's scheme, print the reply");
    command->add_option("URL", options->url, "connection URL (default: MORVA_URL)");
    command->add_option("SERVICE", options->service, "service name");
    command->add_option("MESSAGE", options->message, "message name in the service's scheme");
    command->add_option("FIELDS", options->assignments, "field=value, the rest keep their default values");
    command->add_flag("--reply", options->reply, "wait for the reply and print it");
    command->add_option("--timeout", options->timeoutMs, "reply time-out in ms")->capture_default_str();
    command->add_option("--format", options->bodyFormat, "body format on the wire")
        ->check(CLI::IsMember({"raw", "w6binfmt"}))
        ->capture_default_str();
    command->add_option("--output", options->output, "reply output: the library's dump or JSON lines")
        ->check(CLI::IsMember({"dump", "json"}))
        ->capture_default_str();
    CLI::Option *repeat = command->add_option("--repeat", options->repeat,
                                              "send N messages, then report replies, time-outs and latency");
    // needs(repeat) makes --rate without --repeat a usage error.
    command->add_option("--rate", options->rate, "with --repeat: messages per second (default: as fast as possible)")
        ->needs(repeat)
        ->check(CLI::NonNegativeNumber);
    command->callback([options, &common] {
        // CLI11 fills positionals from left to right, so when the URL is left out the service name
        // lands in url. resolveUrl therefore gets the later positionals as pointers, and has to
        // run before post reads any of them.
        resolveUrl(options->url, {&options->service, &options->message}, &options->assignments);
        post(common, *options);
    });
}

} // namespace morva::cli
