/*
 * Loads an association's projects, remembers them per user and pages through them in a carousel
 * moved by a timer, a swipe or a tapped dot. The card fills itself from the cache if it can, takes
 * the association from the user's row, then reads the projects and adds currency and contributor
 * counts. Its sync turns the resulting state into a spinner, an error, an empty note or the
 * carousel, and hands later lists to a carousel already open. Inside the carousel, page changes go
 * through showPage, which ends a running slide before it starts the next, while setProjects swaps
 * the list without animation.
 */
#include "features/projects/widgets/projects_card.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/models/project_rules.h"
#include "features/projects/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// What a card needs to draw itself before any read returns. The rows are kept as the load finished
// them, with `currency` and `contributors_count` already inserted.
struct CardEntry {
    QString associationId;
    QString associationCurrency;
    QJsonArray projects;
};

// Keyed by user id and shared by all cards of the process, so it outlives a card that is closed
// and opened again. It is a plain hash without a lock, so use it from one thread.
QHash<QString, CardEntry> &cardCache() {
    static QHash<QString, CardEntry> cache;
    return cache;
}

// The progress bar and the loading spinner spell the same colour as #7C3AED in their style sheets;
// a change here has to be repeated there.
const QColor violet(0x7C, 0x3A, 0xED);

// A slide that follows a horizontal drag: left for the next project, right for the previous.
class Slide final : public FillPicture {
public:
    Slide()
        : FillPicture(14) {}
    std::function<void(int)> onSwipe;

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressX = event->position().x(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only the distance between press and release counts, and it must exceed 40 pixels: a
        // release 55 to the left gives dx = -55 and step 1, the next project, while exactly 40
        // does nothing.
        const qreal dx = event->position().x() - m_pressX;
        if (std::abs(dx) > 40 && onSwipe)
            onSwipe(dx < 0 ? 1 : -1);
    }

private:
    qreal m_pressX = 0;
};

// Hides the slide at once but leaves the deletion to the event loop, so a handler still running on
// it can return. Null is accepted, which lets callers pass an empty slot.
void retire(QWidget *slide) {
    if (!slide)
        return;
    slide->hide();
    slide->deleteLater();
}

} // namespace

// One painted dot per project (a long list makes no widget per dot): the current one wide in
// violet; a tap picks the dot under it.
class DotsBar final : public QWidget {
public:
    explicit DotsBar(int count)
        : m_count(count) {
        setFixedHeight(14);
    }
    std::function<void(int)> onTap;
    void setCurrent(int index) {
        m_current = index;
        update();
    }
    int current() const { return m_current; }
    // Leaves the current index alone, so after a shorter list it can lie past the end until
    // setCurrent follows; setProjects gets there through syncDetails. No paint comes in between,
    // because update only schedules one.
    void setCount(int count) {
        m_count = count;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Centres the row. With three dots, the second one current and a width of 100, the total
        // is 36, so the dots start at 32, 42 and 62 and the last ends at 68.
        int x = (width() - total()) / 2;
        for (int i = 0; i < m_count; ++i) {
            const int w = i == m_current ? 16 : 6;
            p.setBrush(i == m_current ? violet : QColor(0xE5, 0xE7, 0xEB));
            p.drawRoundedRect(QRectF(x, 4, w, 6), 3, 3);
            x += w + 4;
        }
    }
    // Walks the same positions as paintEvent, so a change to the widths or the gap must be made in
    // both and in total. The height of the tap is ignored: the whole 14 pixel strip counts.
    void mouseReleaseEvent(QMouseEvent *event) override {
        int x = (width() - total()) / 2;
        for (int i = 0; i < m_count; ++i) {
            const int w = i == m_current ? 16 : 6;
            // Each dot also owns 2 pixels on either side, which splits the gap of 4 between
            // neighbours. The range is half open, so a tap on the border belongs to one dot only.
            if (event->position().x() >= x - 2 && event->position().x() < x + w + 2) {
                if (onTap)
                    onTap(i);
                // Stops here because onTap may already have moved the current dot, and the widths
                // used by the rest of the loop would no longer match the tapped picture.
                return;
            }
            x += w + 4;
        }
    }

private:
    // Each dot takes 6 plus a gap of 4, the current one 10 more, and the last has no gap: three
    // dots give 3 * 10 + 10 - 4 = 36, which is 16 + 6 + 6 and two gaps.
    int total() const { return m_count * 10 + 10 - 4; }
    int m_count;
    int m_current = 0;
};

void clearProjectsCardCache() {
    cardCache().clear();
}

ProjectsCarousel::ProjectsCarousel(QJsonArray projects, QString currency, QWidget *parent)
    : QWidget(parent)
    , m_projects(std::move(projects))
    , m_currency(std::move(currency)) {
    setObjectName(QStringLiteral("ProjectsCarousel"));
    m_network = new QNetworkAccessManager(this);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_viewport = new QWidget;
    m_viewport->setObjectName(QStringLiteral("carouselViewport"));
    m_viewport->setFixedHeight(slideHeight);
    // The viewport has no layout; slides are placed by hand, so its resize events must be watched
    // to keep them filling it.
    m_viewport->installEventFilter(this);
    v->addWidget(m_viewport);
    m_dots = new DotsBar(int(m_projects.size()));
    m_dots->setObjectName(QStringLiteral("carouselDots"));
    m_dots->onTap = [this](int i) {
        showPage(i, Move::Dot);
    };
    v->addWidget(m_dots);
    m_details = new QVBoxLayout;
    v->addLayout(m_details);
    m_slideAnimation = new QVariantAnimation(this);
    m_slideAnimation->setStartValue(0.0);
    m_slideAnimation->setEndValue(1.0);
    connect(m_slideAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { placeSlides(value.toReal()); });
    connect(m_slideAnimation, &QVariantAnimation::finished, this, [this] { finishSlide(); });
    if (!m_projects.isEmpty())
        m_slide = buildSlide(0);
    placeSlides(1.0);
    syncDetails();
    _startAutoSlide();
}

// Replaces the rows while keeping the page number. The slide is rebuilt even when the index stays,
// since its row may have changed. The timer is not touched, so a refresh does not delay the next
// automatic step.
void ProjectsCarousel::setProjects(QJsonArray projects, QString currency) {
    m_projects = std::move(projects);
    m_currency = std::move(currency);
    finishSlide();
    retire(m_slide);
    m_slide = nullptr;
    if (m_projects.isEmpty()) {
        // Handled apart from the clamp below, whose upper bound would be -1 for an empty list;
        // std::clamp needs a lower bound that is not above the upper one.
        m_index = 0;
    } else {
        // A shorter list keeps the place within it: the last slide when the old one is gone.
        m_index = std::clamp(m_index, 0, int(m_projects.size()) - 1);
        m_slide = buildSlide(m_index);
    }
    m_dots->setCount(int(m_projects.size()));
    placeSlides(1.0);
    syncDetails();
}

bool ProjectsCarousel::eventFilter(QObject *watched, QEvent *event) {
    // In the middle of a slide the current progress is applied to the new width, so both pictures
    // stay side by side; at rest, 1.0 simply fills the viewport.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placeSlides(isAnimating() ? m_slideAnimation->currentValue().toReal() : 1.0);
    return QWidget::eventFilter(watched, event);
}

bool ProjectsCarousel::isAnimating() const {
    return m_slideAnimation->state() == QAbstractAnimation::Running;
}

// Builds the slide for a row and parents it to the viewport, without placing it: the caller must
// run placeSlides afterwards. `index` has to lie within the list.
QWidget *ProjectsCarousel::buildSlide(int index) {
    const QJsonObject row = m_projects.at(index).toObject();
    auto *slide = new Slide;
    slide->setParent(m_viewport);
    slide->setObjectName(QStringLiteral("carouselSlide"));
    // The cover picture is cut to the slide; its size must not widen the card.
    slide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    slide->onSwipe = [this](int step) {
        const int n = int(m_projects.size());
        // Wraps at both ends; adding n keeps the left operand from going negative. With three
        // projects, a swipe back from 0 gives (0 - 1 + 3) % 3 = 2. A lone project does not move.
        if (n > 1)
            showPage((m_index + step + n) % n, step > 0 ? Move::SwipeNext : Move::SwipeBack);
    };
    const QColor typeColor = rules::carouselTypeColor(rules::text(row, "project_type"));
    // The gradient in the type's colour is the ground of a slide that has no cover address, or
    // whose picture has not been decoded.
    slide->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                        "stop:0 %1,stop:1 %2);border-radius:14px;")
                             .arg(tint(typeColor, 0.3), tint(typeColor, 0.1)));
    const QString address = pictureAddress(rules::text(row, "cover_image_url"));
    if (!address.isEmpty())
        slide->load(address, m_network);
    auto *sv = new QVBoxLayout(slide);
    sv->addStretch();
    const QJsonValue status = row.value(QStringLiteral("status"));
    auto *chip = styledLabel(rules::statusText(status),
                             QStringLiteral("background:%1;color:white;border-radius:8px;"
                                            "padding:2px 8px;font-size:11px;")
                                 .arg(tint(rules::statusColor(status), 0.9)),
                             QStringLiteral("carouselStatus"), false);
    sv->addWidget(chip, 0, Qt::AlignLeft);
    sv->addWidget(styledLabel(rules::text(row, "project_name", QStringLiteral("Untitled")),
                              QStringLiteral("color:white;font-weight:700;background:none;"),
                              QStringLiteral("carouselSlideName"), false));
    sv->addWidget(styledLabel(QStringLiteral("👥 %1   📈 %2%")
                                  .arg(row.value(QStringLiteral("contributors_count")).toInt())
                                  .arg(row.value(QStringLiteral("completion_percentage")).toInt()),
                              QStringLiteral("color:white;font-size:12px;background:none;"), {},
                              false));
    // A child added to a parent that is already visible stays hidden until it is shown, as happens
    // to slides built after the first.
    slide->show();
    return slide;
}

// Places both slides for a progress from 0 (new one outside) to 1 (new one in place). At width 300
// and progress 0.25, moving forward, shift is 225: the new slide stands at 225 and the leaving one
// at -75, edge to edge.
void ProjectsCarousel::placeSlides(qreal progress) {
    const QRect area = m_viewport->rect();
    const int shift = int(std::lround(area.width() * (1.0 - progress)));
    // The new slide comes in from the side it lies on; the leaving one goes out the other.
    if (m_slide)
        m_slide->setGeometry(area.translated(m_forward ? shift : -shift, 0));
    if (m_leaving)
        m_leaving->setGeometry(
            area.translated(m_forward ? shift - area.width() : area.width() - shift, 0));
}

// Brings the carousel to rest, whether the animation ended by itself or is cut short. Calling it
// with nothing running is harmless: stop has no effect then and retire accepts null.
void ProjectsCarousel::finishSlide() {
    m_slideAnimation->stop();
    // Later: a swipe's own release event may still be running on the leaving slide.
    retire(m_leaving);
    m_leaving = nullptr;
    placeSlides(1.0);
}

void ProjectsCarousel::showPage(int index, Move move) {
    if (m_projects.isEmpty())
        return;
    const int target = std::clamp(index, 0, int(m_projects.size()) - 1);
    // Ends the slide in progress first, so m_leaving is free to take the present slide and no
    // earlier one is left behind in the viewport.
    finishSlide();
    if (target != m_index || !m_slide) {
        // A swipe names its own direction, because wrapping makes the index misleading: back from
        // 0 to 2 would otherwise look like a forward move. Other moves compare indexes, so an
        // automatic step from the last project to the first enters from the left.
        m_forward = move == Move::SwipeNext || (move != Move::SwipeBack && target > m_index);
        m_leaving = m_slide;
        m_index = target;
        // Only the slides on screen exist, so a long list costs at most two.
        m_slide = buildSlide(m_index);
        std::chrono::milliseconds duration{0};
        QEasingCurve::Type curve = QEasingCurve::InOutCubic;
        switch (move) {
        case Move::Auto:
            duration = autoSlideDuration;
            break;
        case Move::Dot:
            duration = dotSlideDuration;
            curve = QEasingCurve::InOutQuad;
            break;
        case Move::SwipeNext:
        case Move::SwipeBack:
            duration = swipeSettleDuration;
            curve = QEasingCurve::OutCubic;
            break;
        case Move::Jump:
            break;
        }
        // Jump keeps the duration at 0, and without a leaving slide there is nothing to push out;
        // both cases go straight to the final position.
        if (m_leaving && duration.count() > 0) {
            m_slideAnimation->setDuration(int(duration.count()));
            m_slideAnimation->setEasingCurve(curve);
            placeSlides(0.0);
            m_slideAnimation->start();
        } else {
            finishSlide();
        }
        syncDetails();
    }
    _startAutoSlide();
}

void ProjectsCarousel::_startAutoSlide() {
    // Each call begins a full interval again, so a page reached by tap or swipe stays as long as
    // one reached by the timer. With fewer than two projects no timer is left.
    delete m_timer.data();
    if (m_projects.size() <= 1)
        return;
    QPointer<ProjectsCarousel> self(this);
    m_timer = platform::clock().every(autoSlideInterval, this, [self] {
        // A list that shrank to one project since the timer started has nowhere to go.
        if (self && self->m_projects.size() > 1)
            self->showPage((self->m_index + 1) % int(self->m_projects.size()), Move::Auto);
    });
}

// Rebuilds the text below the slide from the current row; empty facts are left out instead of
// leaving gaps. m_index must already be within the list when this runs.
void ProjectsCarousel::syncDetails() {
    m_dots->setCurrent(m_index);
    m_dots->setVisible(m_projects.size() >= 2);
    clearLayout(m_details);
    if (m_projects.isEmpty())
        return;
    const QJsonObject row = m_projects.at(m_index).toObject();
    m_details->addWidget(
        styledLabel(rules::typeEmoji(rules::text(row, "project_type", QStringLiteral("other"))) +
                        ' ' + rules::text(row, "project_name", QStringLiteral("Untitled")),
                    QStringLiteral("font-weight:700;"), QStringLiteral("carouselName"), false));
    const QString description = rules::text(row, "description");
    if (!description.isEmpty()) {
        QLabel *d = styledLabel(description, QStringLiteral("color:#6B7280;font-size:12px;"));
        // Caps the description at two lines of its font plus 4 pixels: a line spacing of 15 gives
        // 34.
        d->setMaximumHeight(d->fontMetrics().lineSpacing() * 2 + 4);
        m_details->addWidget(d);
    }
    QStringList facts;
    const QString location = rules::text(row, "location");
    if (!location.isEmpty())
        facts << QStringLiteral("📍 ") + location;
    const QString start = rules::text(row, "start_date");
    if (!start.isEmpty())
        facts << QStringLiteral("📅 ") + rules::formatCarouselDate(start);
    const QJsonValue budget = row.value(QStringLiteral("budget"));
    if (!budget.isNull() && !budget.isUndefined() && rules::number(budget) > 0)
        facts << QStringLiteral("💰 ") +
                     rules::formatBudget(budget, rules::text(row, "currency", m_currency));
    if (!facts.isEmpty())
        m_details->addWidget(styledLabel(facts.join(QStringLiteral("   ")),
                                         QStringLiteral("color:#4B5563;font-size:12px;"),
                                         QStringLiteral("carouselFacts")));
    const int completion = row.value(QStringLiteral("completion_percentage")).toInt();
    if (completion > 0) {
        auto *line = new QHBoxLayout;
        line->addWidget(
            styledLabel(QStringLiteral("Progress"), QStringLiteral("font-size:12px;"), {}, false));
        line->addStretch();
        line->addWidget(styledLabel(QString::number(completion) + '%',
                                    QStringLiteral("font-size:12px;"), {}, false));
        m_details->addLayout(line);
        auto *bar = new QProgressBar;
        bar->setRange(0, 100);
        // QProgressBar ignores a value outside its range, so 120 is cut to 100 to fill the bar;
        // the label above still reads 120%.
        bar->setValue(std::clamp(completion, 0, 100));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:#F3F4F6;}"
                                          "QProgressBar::chunk{background:#7C3AED;}"));
        m_details->addWidget(bar);
    }
}

namespace {

QLabel *projectsIcon() {
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("photo_library"), 20, violet));
    return icon;
}

} // namespace

// The row filter reads m_associationId when a change arrives, not when it is created, so it
// follows an association taken later. Cached state is copied in before start, which is told
// whether there was any.
ProjectsCard::ProjectsCard(QWidget *parent)
    : AssociationFeedCard({QStringLiteral("ProjectsCard"), 16, projectsIcon(),
                           QStringLiteral("Projects"), QStringLiteral("projectsCardCount")},
                          {rules::table,
                           [this](const QJsonObject &row) {
                               return rules::text(row, "association_id") == m_associationId;
                           },
                           QStringLiteral("🔄 Projects table changed for association ")},
                          // The association's currency comes embedded in the user's row (the
                          // sign-in's row holds both), so the projects' read leaves at once
                          // instead of after a read of its own.
                          QStringLiteral("association_id, associations(currency)"), parent) {
    const CardEntry *cached = remembered(cardCache());
    if (cached) {
        m_associationId = cached->associationId;
        m_currency = cached->associationCurrency.isEmpty() ? QStringLiteral("USD")
                                                           : cached->associationCurrency;
        m_projects = cached->projects;
    }
    start(cached != nullptr);
}

// False without a row, an exception when the row names no association, otherwise true. The members
// are set only after the check, so a failure leaves the previous association and currency in
// place. A currency of blanks is trimmed to nothing and becomes USD.
bool ProjectsCard::takeAssociation(const std::optional<QJsonObject> &row) {
    if (!row)
        return false;
    const QString association = rules::text(*row, "association_id");
    if (association.isEmpty())
        throw std::runtime_error("the user has no association");
    const QString code =
        rules::text(row->value(QStringLiteral("associations")).toObject(), "currency").trimmed();
    m_associationId = association;
    m_currency = code.isEmpty() ? QStringLiteral("USD") : code;
    return true;
}

void ProjectsCard::associationFailed() {
    m_error = QStringLiteral("Failed to load projects");
}

// Reads the active projects, newest first. A silent load shows no spinner and, if it fails, keeps
// a list that is already there; it reports the error only when there is nothing to show.
QCoro::Task<> ProjectsCard::_loadProjects(bool silent) {
    if (m_associationId.isEmpty())
        co_return;
    QPointer<ProjectsCard> self(this);
    if (!silent) {
        m_isLoading = true;
        m_error.reset();
        sync();
    }
    // Copies, because the card may be destroyed while a read is awaited. Up to the check of `self`
    // below, the code after the awaits works on locals alone.
    const QString association = m_associationId;
    const QString currency = m_currency;
    try {
        const auto query = core::BackendClient::instance()
                               .from(rules::table)
                               .select(QStringLiteral("*"))
                               .eq(QStringLiteral("association_id"), association)
                               .eq(QStringLiteral("is_active"), true)
                               .order(QStringLiteral("created_at"), false);
        QJsonArray rows = co_await query.rows();
        const QHash<QString, int> counts = co_await loadContributorCounts(rows);
        for (int i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            row.insert(QStringLiteral("currency"), currency);
            row.insert(QStringLiteral("contributors_count"), counts.value(rules::text(row, "id")));
            // `row` is a copy of the array's element, so the added fields reach the list only
            // through this replace. A project without a count gets 0.
            rows.replace(i, row);
        }
        if (!self)
            co_return;
        m_projects = rows;
        m_isLoading = false;
        m_error.reset();
        finishLoad();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading projects: "),
                                      std::current_exception());
        if (self && (!silent || m_projects.isEmpty())) {
            m_isLoading = false;
            m_error = QStringLiteral("Failed to load projects");
            sync();
        }
    }
}

// Without a user id nothing is stored, as there would be no key to keep one user's projects apart
// from another's.
void ProjectsCard::_saveCache() {
    if (m_userId)
        cardCache().insert(*m_userId, {m_associationId, m_currency, m_projects});
}

// Draws the card from its state; loading wins over an error, and an error over an empty list. Call
// it after changing any of these.
void ProjectsCard::sync() {
    showCount(int(m_projects.size()), QStringLiteral("project"), QStringLiteral("projects"));
    // A new list reaches the open carousel, which keeps its place and its timer.
    if (m_carousel && !m_isLoading && !m_error && !m_projects.isEmpty()) {
        m_carousel->setProjects(m_projects, m_currency);
        return;
    }
    // Forgotten before clearLayout deletes the widget, so a later sync builds a new carousel
    // instead of feeding the old one.
    m_carousel = nullptr;
    clearLayout(m_body);
    if (m_isLoading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("projectsCardLoading"));
        // A range of 0 to 0 makes the bar a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setStyleSheet(QStringLiteral("QProgressBar::chunk{background:#7C3AED;}"));
        m_body->addWidget(spinner);
    } else if (m_error) {
        QWidget *panel = emptyPanel(QStringLiteral("error"), *m_error, {});
        panel->setObjectName(QStringLiteral("projectsCardError"));
        m_body->addWidget(panel);
    } else if (m_projects.isEmpty()) {
        QWidget *panel =
            emptyPanel(QStringLiteral("folder_open"), QStringLiteral("No projects yet"), {});
        panel->setObjectName(QStringLiteral("projectsCardEmpty"));
        m_body->addWidget(panel);
    } else {
        m_carousel = new ProjectsCarousel(m_projects, m_currency);
        m_body->addWidget(m_carousel);
    }
}

} // namespace kelmar::documents
