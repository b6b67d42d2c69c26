/*
 * Each call logs its request, then takes the oldest answer from its own queue without suspending,
 * so a test must queue the answers before the code under test opens the dialog.
 */
#include "core/platform/scripted_file_dialogs.h"

namespace kelmar::platform {

QCoro::Task<QStringList> ScriptedFileDialogs::openFiles(OpenFileRequest request) {
    openRequests.append(request);
    co_return openAnswers.isEmpty() ? QStringList{} : openAnswers.dequeue();
}

QCoro::Task<QString> ScriptedFileDialogs::saveFile(SaveFileRequest request) {
    saveRequests.append(request);
    co_return saveAnswers.isEmpty() ? QString{} : saveAnswers.dequeue();
}

QCoro::Task<QString> ScriptedFileDialogs::pickDirectory(QString title) {
    directoryRequests.append(title);
    co_return directoryAnswers.isEmpty() ? QString{} : directoryAnswers.dequeue();
}

} // namespace kelmar::platform
