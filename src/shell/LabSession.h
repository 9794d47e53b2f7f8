#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "lab/LabConnection.h"

class QWidget;

namespace varnello {

class MessageBoxes;

// The window's access to the lab database. Every operation runs on a worker thread with a
// connection of its own, under a progress dialog whose Cancel ends it; the window keeps
// drawing meanwhile. A password the server asks for is asked of the operator once and kept in
// memory until the program ends, never written anywhere.
class LabSession {
  public:
    using Task = std::function<void(lab::LabConnection&)>;
    // Asks for the password of a server ("gains on db.lab.example:5432"); nullopt: cancelled.
    using PasswordPrompt = std::function<std::optional<QString>(QWidget*, const QString&)>;

    LabSession(QWidget* window, MessageBoxes& messages);

    void setConnection(std::string connection) { connection_ = std::move(connection); }
    const std::string& connection() const { return connection_; }
    bool configured() const { return !connection_.empty(); }

    // The configured lab with the password the operator gave, for work that runs in the
    // background and asks nothing.
    lab::LabAddress address() const;

    // Tests answer the prompt in place of the operator.
    void setPasswordPrompt(PasswordPrompt prompt) { prompt_ = std::move(prompt); }

    // Runs `task` on a worker thread against the configured lab (or `connection` when given),
    // under a modal progress dialog labelled `label`. False when the operator cancelled (the
    // progress dialog or the password prompt): a notice says so. The task's errors are thrown
    // again on the window's thread.
    bool run(const QString& label, const Task& task,
             const std::optional<std::string>& connection = std::nullopt);

    // An operation is running (its progress dialog is up).
    bool running() const { return running_ != nullptr; }
    // Cancels the running operation, if any.
    void cancelRunning();

  private:
    QWidget* window_;
    lab::LabCancel* running_ = nullptr;
    MessageBoxes& messages_;
    std::string connection_;
    std::string password_;
    PasswordPrompt prompt_;
};

}  // namespace varnello
