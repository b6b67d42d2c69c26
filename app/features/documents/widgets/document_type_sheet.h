// The type chooser of the upload and edit pages: a bottom sheet listing the seven types with
// their descriptions, the current one drawn in its colour with a check mark.
//
// Object names: "documentTypeSheet", one "documentTypeOption_<value>" per type,
// "documentTypeSheetClose".
#pragma once

#include "features/documents/models/document_rules.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::documents {

// The chosen entry, or none when the sheet was closed without a choice.
QCoro::Task<std::optional<DocumentType>> showDocumentTypeSheet(QWidget *context, QString selected,
                                                               QString subtitle);
// The sheet for a form on `page`: `take` gets the entry chosen while the page stands.
QCoro::Task<> chooseDocumentType(QPointer<QWidget> page, QString selected, QString subtitle,
                                 std::function<void(const DocumentType &)> take);

} // namespace kelmar::documents
