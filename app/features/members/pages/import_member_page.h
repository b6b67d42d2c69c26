// The administrator's CSV import: a chosen file is checked row by row (names, address syntax,
// duplicates in the file, addresses already known to the backend, phone length) and its valid
// rows become pending join requests of the association, reviewed on the pending-requests page.
#pragma once

#include "features/members/services/member_csv_import.h"

#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kelmar::members {

class ImportMemberPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 maxFileSize = 10485760;
    static constexpr int previewRows = 50;

    explicit ImportMemberPage(QWidget *parent = nullptr);
    ~ImportMemberPage() override;

    // Three lines: the header and two sample persons, without a final line break.
    static QString templateText();
    // "Showing k of n".
    static QString previewHeader(int rows);
    // "Imported via CSV by Ada Obi (Secretary)"; the role alone when the importer has no name.
    static QString importNote(const QString &name, const QString &roleSlug);

    const MemberCsvValidation &result() const { return m_result; }
    std::optional<QString> associationId() const { return m_associationId; }
    // The checks the validation asks; the backend's procedures unless a test gives its own.
    void setEmailChecks(std::unique_ptr<MemberEmailChecks> checks);

private:
    QCoro::Task<> _loadCurrentUser();
    QCoro::Task<> _pickFile();
    void _clearFile();
    QCoro::Task<> _validateFile();
    QCoro::Task<> _importMembers();
    QCoro::Task<> _downloadTemplate();
    QCoro::Task<> _navigateToDashboard();
    QCoro::Task<> _showErrorDialog(QString title, QString message);
    QCoro::Task<> _showSuccessDialog(int count);
    void sync();
    QWidget *buildUploadArea();
    QWidget *buildResults();

    std::optional<QString> m_filePath;
    QString m_fileName;
    qint64 m_fileSize = 0;
    bool m_validating = false;
    bool m_importing = false;
    bool m_resultsShown = false;
    MemberCsvValidation m_result;
    // Rows of this result already filed, so that a retry after a failed import sends the rest.
    QSet<int> m_inserted;
    std::optional<QString> m_associationId;
    QString m_importedBy; // the note each imported request carries
    std::unique_ptr<MemberEmailChecks> m_checks;

    QWidget *m_clearAction = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_progressText = nullptr;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_dynamic = nullptr;
};

} // namespace kelmar::members
