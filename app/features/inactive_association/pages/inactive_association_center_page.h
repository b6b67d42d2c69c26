// The recovery center of an inactive association, shown to its administrators. While one is
// alive the process-wide `isRecoveryCenterOpen` is set, so that the status guard leaves the
// administrator on it instead of routing there again. It stands in under its own name so that
// the routes to it exist; the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

// True while a recovery center page exists.
extern bool isRecoveryCenterOpen;

class InactiveAssociationCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit InactiveAssociationCenterPage(QWidget *parent = nullptr);
    ~InactiveAssociationCenterPage() override;
};

} // namespace kelmar
