// Helpers for the window tests: one application object per test process, a
// working folder of its own (history files live in the current folder), a
// scripted parameter prompt, and answering modal boxes from a timer.
#pragma once

#include "glintorconndialog/editparams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace glintor::testing {

inline QApplication &app()
{
    static int argc = 1;
    static char name[] = "glintor_test";
    static char *argv[] = {name, nullptr};
    // Never destroyed: widgets of a failed test may outlive any scope.
    static auto *application = new QApplication(argc, argv);
    return *application;
}

// A fixture's first member when later members are widgets.
struct AppFirst {
    AppFirst() { app(); }
};

// Runs the test in a fresh folder and returns to the old one afterwards.
class WorkFolder {
public:
    WorkFolder()
    {
        old_ = std::filesystem::current_path();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("glintor_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~WorkFolder()
    {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path old_, path_;
};

inline ParamsAnswer Answer(std::string params, std::string openParams = {})
{
    return ParamsAnswer{std::move(params), std::move(openParams)};
}

// Answers each request with the next scripted answer (empty when none is
// left) and remembers the requests.
struct ScriptedPrompt {
    std::deque<ParamsAnswer> answers;
    std::vector<ParamsRequest> requests;

    ParamsPrompt Prompt()
    {
        return [this](const ParamsRequest &request) {
            requests.push_back(request);
            if (answers.empty())
                return ParamsAnswer{};
            ParamsAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

// Calls `act` with the next modal widget that opens (polling every 10 ms
// for up to 10 s), e.g. to read a message box and press one of its buttons.
inline void WhenModalOpens(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            act(modal);
    });
    timer->start(10);
}

// Reads the text of the next message box and closes it with `button`.
inline void AnswerNextMessageBox(std::string *text, QMessageBox::StandardButton button = QMessageBox::Ok,
                                 std::string *title = nullptr)
{
    WhenModalOpens([text, button, title](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        if (text)
            *text = box->text().toStdString();
        if (title)
            *title = box->windowTitle().toStdString();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

} // namespace glintor::testing
