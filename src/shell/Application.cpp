/*
 * Every event is dispatched inside a try block, so an exception thrown by any handler is turned
 * into an error box instead of ending the program. The box goes through injected MessageBoxes when
 * they are set, and otherwise through real Qt boxes created on demand.
 */
#include "shell/Application.h"

#include "common/Error.h"
#include "platform/MessageBoxes.h"
#include "platform/TableText.h"
#include "shell/ErrorText.h"

namespace varnello {

void showDefaultError(MessageBoxes& messages, const std::exception& error) {
    messages.show(MessageKind::Error, QString::fromLatin1(kApplicationTitle),
                  fromCoreText(withFullStop(error.what())));
}

// With no injected boxes, a QtMessageBoxes is made on the stack just for this one message.
void showDefaultError(MessageBoxes* messages, const std::exception& error) {
    if (messages != nullptr) {
        showDefaultError(*messages, error);
    } else {
        QtMessageBoxes boxes;
        showDefaultError(boxes, error);
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showDefaultError(messages_, error);
    } catch (...) {
        // Exceptions that are not std::exception carry no text, so they are reported with a
        // generic Error.
        showDefaultError(messages_, Error("An unexpected error occurred"));
    }
    // Reached only after an exception; the event then counts as not handled.
    return false;
}

}  // namespace varnello
