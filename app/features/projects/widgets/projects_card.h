// The dashboards' projects card: every active project of the user's association with its
// contributor count, kept fresh from the "public:projects:association_id=eq.<id>" channel (one
// quiet reload per burst of changes of the association's rows), remembered per user for the
// next opening, and shown in the carousel: one slide per project moving on by itself every five
// seconds, page dots, and the details of the project on screen. Neither has a tap that opens a
// page.
//
// Object names: "ProjectsCard" with "projectsCardCount", "projectsCardLoading",
// "projectsCardError", "projectsCardEmpty"; "ProjectsCarousel" with "carouselSlide",
// "carouselViewport", "carouselDots", "carouselName", "carouselStatus", "carouselFacts".
#pragma once

#include "features/shared/widgets/association_feed_card.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QVariantAnimation;
class QVBoxLayout;

namespace kelmar::documents {

void clearProjectsCardCache();

class DotsBar;

class ProjectsCarousel final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autoSlideInterval{5000};
    static constexpr int slideHeight = 160;
    // How long a slide takes to glide in; plain variables so that tests can shorten them (0
    // shows the new slide at once).
    static inline std::chrono::milliseconds autoSlideDuration{500}; // ease in and out, cubic
    static inline std::chrono::milliseconds dotSlideDuration{300};  // ease in and out
    static inline std::chrono::milliseconds swipeSettleDuration{250};

    enum class Move { Jump, Auto, Dot, SwipeNext, SwipeBack };

    ProjectsCarousel(QJsonArray projects, QString currency, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    int count() const { return int(m_projects.size()); }
    bool isAnimating() const;
    // A page change by swipe, dot or timer: the next automatic move comes one interval later.
    void showPage(int index, Move move = Move::Jump);
    // A reloaded list: the place is kept (within a shorter list) and the timer runs on as it was.
    void setProjects(QJsonArray projects, QString currency);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _startAutoSlide();
    void syncDetails();
    QWidget *buildSlide(int index);
    void placeSlides(qreal progress);
    void finishSlide();

    QJsonArray m_projects;
    QString m_currency;
    int m_index = 0;
    bool m_forward = true;
    QPointer<QObject> m_timer;
    QWidget *m_viewport = nullptr;
    QWidget *m_slide = nullptr;
    QWidget *m_leaving = nullptr;
    QVariantAnimation *m_slideAnimation = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    DotsBar *m_dots = nullptr;
    QVBoxLayout *m_details = nullptr;
};

class ProjectsCard final : public AssociationFeedCard {
    Q_OBJECT
public:
    explicit ProjectsCard(QWidget *parent = nullptr);

    const QJsonArray &projects() const { return m_projects; }
    const std::optional<QString> &error() const { return m_error; }
    ProjectsCarousel *carousel() const { return m_carousel; }

    QCoro::Task<> _loadProjects(bool silent = false);

protected:
    void sync() override;
    bool takeAssociation(const std::optional<QJsonObject> &row) override;
    void associationFailed() override;
    QCoro::Task<> load(bool silent) override { return _loadProjects(silent); }
    void _saveCache() override;

private:
    QJsonArray m_projects;
    QString m_currency = QStringLiteral("USD");
    std::optional<QString> m_error;

    ProjectsCarousel *m_carousel = nullptr;
};

} // namespace kelmar::documents
