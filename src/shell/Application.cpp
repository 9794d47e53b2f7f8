#include "shell/Application.h"

#include "common/Error.h"
#include "platform/MessageBoxes.h"
#include "shell/ErrorText.h"

namespace varnello {

void showDefaultError(MessageBoxes& messages, const std::exception& error) {
    messages.show(MessageKind::Error, QString::fromLatin1(kApplicationTitle),
                  QString::fromStdString(withFullStop(error.what())));
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report(error);
    } catch (...) {
        report(Error("An unexpected error occurred"));
    }
    return false;
}

void Application::report(const std::exception& error) {
    if (messages_ != nullptr) {
        showDefaultError(*messages_, error);
    } else {
        QtMessageBoxes boxes;
        showDefaultError(boxes, error);
    }
}

}  // namespace varnello
