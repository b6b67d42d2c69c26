// Edits one document of the upload history: type, title, description, and optionally a new
// file. A new file is stored first; the row is updated; only then is the old file removed
// (and only from the association's own folder). After a save it reloads the history through
// the callback and closes itself. Shown full-screen over the history.
//
// Object names: "EditDocumentPage", "editClose", "editSave", "editTypeTile", "editTitle",
// "editDescription", "editFileTile", "editSaving".
#pragma once

#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/documents_ui.h"

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace kelmar::documents {

class EditDocumentPage final : public QWidget {
    Q_OBJECT
public:
    // The history's type lookups and size text are the shared rules; only the row, the
    // association and the reload are the caller's.
    EditDocumentPage(QJsonObject row, QString associationId, std::function<void()> reload,
                     QWidget *parent = nullptr);

    bool isSaving() const { return m_isSaving; }
    const DocumentType &selectedType() const { return m_type; }
    // The object the row names in the association's own folder, if any.
    const std::optional<QString> &currentObject() const { return m_currentObject; }

    QCoro::Task<> _showDocumentTypeBottomSheet();
    QCoro::Task<> _pickFile();
    QCoro::Task<> _saveChanges();

private:
    void sync();
    void close();

    QJsonObject m_row;
    QString m_associationId;
    std::function<void()> m_reload;
    DocumentType m_type;
    ChosenFile m_file; // its path empty: the file stays
    bool m_isSaving = false;
    std::optional<QString> m_currentObject;

    QStackedLayout *m_stack = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_typeTile = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_fileTile = nullptr;
};

} // namespace kelmar::documents
