// Test double of the file dialogs: answers from queues the test fills (an empty queue answers
// "cancelled") and records every request.
#pragma once

#include "core/platform/file_dialogs.h"

#include <QList>
#include <QQueue>

namespace kelmar::platform {

class ScriptedFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(OpenFileRequest request) override;
    QCoro::Task<QString> saveFile(SaveFileRequest request) override;
    QCoro::Task<QString> pickDirectory(QString title) override;

    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QString> directoryAnswers;

    QList<OpenFileRequest> openRequests;
    QList<SaveFileRequest> saveRequests;
    QStringList directoryRequests;
};

} // namespace kelmar::platform
