// Opening a local file with the application the system associates with it (a saved PDF
// receipt, an exported CSV).
#pragma once

#include <QString>

#include <memory>

namespace kelmar::platform {

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // False when the file does not exist or nothing could open it.
    virtual bool openWithDefaultApplication(const QString &path) = 0;
};

class QtFileOpener final : public FileOpener {
public:
    bool openWithDefaultApplication(const QString &path) override;
};

FileOpener &fileOpener();
std::unique_ptr<FileOpener> replaceFileOpener(std::unique_ptr<FileOpener> next);

} // namespace kelmar::platform
