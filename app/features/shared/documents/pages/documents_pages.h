// The documents and project pages the dashboards open. The project pages stand in under their
// own names, built with exactly the arguments the callers give, and show their title over the
// "Coming Soon" card until that feature is built.
#pragma once

#include "features/shared/documents/pages/all_documents_page.h"
#include "features/shared/documents/pages/upload_document_page.h"
#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::documents {

class UploadProjectPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit UploadProjectPage(QWidget *parent = nullptr);
};

class ProjectsGalleryPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit ProjectsGalleryPage(QWidget *parent = nullptr);
};

} // namespace kelmar::documents
