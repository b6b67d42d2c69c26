// The public profile of one listed association, built from the record it is given alone: a
// cover, the identity and figures, its own texts or generated ones, fixed key information,
// contact details and the call to request membership.
#pragma once

#include "features/join_communities/models/association_model.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QGridLayout;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace kelmar::join_communities {

class AssociationProfilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;
    static constexpr int wideWidth = 1200;
    static constexpr int fadeMs = 600;
    // Shown when the association has none of its own: the configured platform addresses.
    static QString platformWebsite();
    static QString platformEmail();

    enum class LayoutClass { Narrow, Medium, Wide };

    explicit AssociationProfilePage(AssociationModel association, QWidget *parent = nullptr);
    ~AssociationProfilePage() override;

    static LayoutClass layoutClassFor(int width);
    static QString _getDynamicDescription(const QString &name, const QString &type);
    static QString _getMissionText(const QString &type);
    static QString _getVisionText(const QString &type);

    const QString &randomBanner() const { return m_randomBanner; }
    LayoutClass layoutClass() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _showJoinModal();
    void rebuild();
    QWidget *buildCover();
    QWidget *buildHeader();
    QWidget *buildStatistics();
    QWidget *buildAbout();
    QWidget *buildMissionVision();
    QWidget *buildKeyInformation();
    QWidget *buildContact();
    QWidget *buildJoinCard();
    QWidget *buildJoinButton();

    AssociationModel m_association;
    QStringList m_banners;
    QString m_randomBanner;
    LayoutClass m_layout = LayoutClass::Narrow;
    bool m_built = false;
    QScrollArea *m_scroll = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QPropertyAnimation *m_fadeAnimation = nullptr;
};

} // namespace kelmar::join_communities
