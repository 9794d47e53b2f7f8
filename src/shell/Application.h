#pragma once

#include <QApplication>
#include <exception>

namespace varnello {

class MessageBoxes;

// Qt keeps per-user runtime files in the folder XDG_RUNTIME_DIR names and warns on standard
// error when it is not set (a start as root, without a login session, on the offscreen
// platform). When it is unset, this sets it to a private folder of the user's: one made for
// the program in the temporary folder, mode 0700. Called before the application object exists.
void provideRuntimeFolder();

// Platform plugins that cannot hand size hints to a window manager (offscreen, minimal) warn
// on standard error each time a window gets a minimum or fixed size: every window with a
// layout, every message box. The notice has nothing for the operator; this drops exactly it
// and passes every other message on to the handler installed before.
void dropPlatformSizeHintNotices();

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
