// The "Coming Soon" card of the dashboards (a section without content yet; the platform console
// draws it dark in both themes, the role dashboards follow the theme).
//
// Object names: "comingSoonCard".
#pragma once

#include <QFrame>
#include <QString>

namespace kelmar {

class ComingSoonCard final : public QFrame {
    Q_OBJECT
public:
    static const QString kTitle;       // "Coming Soon"
    static const QString kDescription; // "This feature is under development"
    enum class Look { themed, alwaysDark };
    explicit ComingSoonCard(QWidget *parent = nullptr)
        : ComingSoonCard(Look::themed, parent) {}
    explicit ComingSoonCard(Look look, QWidget *parent = nullptr);
};

} // namespace kelmar
