#pragma once

#include <QApplication>
#include <exception>

namespace varnello {

class MessageBoxes;

// Shows an error in the default error box: caption "Varnello", stop icon, OK, and the message
// with a full stop unless it ends in one.
void showDefaultError(MessageBoxes& messages, const std::exception& error);
// As above; null gives the real boxes.
void showDefaultError(MessageBoxes* messages, const std::exception& error);

// The application object. Every event of every window passes through notify, so an error
// that escapes an event handler is shown there in the default error box and the program
// carries on with the state as it was; no handler can forget to catch.
class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);

    // The boxes that show escaped errors; null gives the real boxes.
    void setMessageBoxes(MessageBoxes* messages) { messages_ = messages; }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    MessageBoxes* messages_ = nullptr;
};

}  // namespace varnello
