/*
 * Defines four pages that differ only in the title given to ComingSoonPage and in their object
 * name.
 */
#include "features/shared/documents/pages/documents_pages.h"

namespace kelmar::documents {

AllDocumentsPage::AllDocumentsPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Documents"), parent) {
    // The object name equals the class name, so the page can be found by name whatever title it
    // shows. The other three follow suit.
    setObjectName(QStringLiteral("AllDocumentsPage"));
}

UploadDocumentPage::UploadDocumentPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Upload Document"), parent) {
    setObjectName(QStringLiteral("UploadDocumentPage"));
}

UploadProjectPage::UploadProjectPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Create Project"), parent) {
    setObjectName(QStringLiteral("UploadProjectPage"));
}

ProjectsGalleryPage::ProjectsGalleryPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Projects Gallery"), parent) {
    setObjectName(QStringLiteral("ProjectsGalleryPage"));
}

} // namespace kelmar::documents
