// The documents panel of the dashboards' home content. It stands in under its own name until
// the documents feature is built and shows its title.
#pragma once

#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::documents {

class DocumentsResources final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit DocumentsResources(bool isMobile, QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("DocumentsResources"),
                          QStringLiteral("Documents & Resources"), {}, parent)
        , m_isMobile(isMobile) {}
    bool isMobile() const { return m_isMobile; }

private:
    bool m_isMobile;
};

} // namespace kelmar::documents
