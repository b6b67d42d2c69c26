// The documents and project pages the dashboards open. They stand in under their own names, built
// with exactly the arguments the callers give, and show their title over the "Coming Soon" card
// until the feature is built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::documents {

class AllDocumentsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit AllDocumentsPage(QWidget *parent = nullptr);
};

class UploadDocumentPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit UploadDocumentPage(QWidget *parent = nullptr);
};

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
