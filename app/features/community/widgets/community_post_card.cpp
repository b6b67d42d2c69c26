/*
 * Builds one post of the feed: a shortened body, the shared original, the picture grids and the
 * row of actions. The card shows its own copy of the post; what a server call changes goes out
 * through the onChanged callback, not into that copy. Reacting, sharing, editing and deleting are
 * coroutines that copy the post, service and callback before they first wait, because the card can
 * be deleted meanwhile, and reach it afterwards only through a QPointer. Changes of text or
 * buttons caused by a resize are queued until the parent's layout pass is over.
 */
#include "features/community/widgets/community_post_card.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_palette.h"
#include "core/theme/material_icons.h"
#include "features/community/services/community_service.h"
#include "features/community/widgets/community_comments_sheet.h"
#include "features/community/widgets/community_labels.h"
#include "features/community/widgets/community_media_grid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextLayout>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::community {

namespace {

QString paragraphHtml(const QString &text) {
    // Escaping comes first; the other way round, the inserted <br> tags would be escaped and shown
    // as text.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString wrapBody(const QString &inner) {
    return QStringLiteral("<div style=\"line-height:140%;\">%1</div>").arg(inner);
}

// Plain labels take their colour from the palette and their size and weight from the font: a
// style sheet on each label of every card would be parsed and matched as each card is built.
using core::setTextColor;

void setBold(QLabel *label) {
    // Starts from the label's present font, so a pixel size set earlier is kept.
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
}

QLabel *mutedLabel(const QString &text, const QString &name) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    // Names and counts are shown literally; with the default format, text that looks like markup
    // would be rendered as such.
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setPixelSize(12);
    l->setFont(font);
    setTextColor(l, communityMuted());
    return l;
}

// Runs `onClick` when the widget is pressed and released over itself.
class ClickFilter : public QObject {
public:
    // The parent owns the filter. Passing the watched widget itself ties the callback's life to
    // that widget.
    ClickFilter(QObject *parent, std::function<void()> onClick)
        : QObject(parent)
        , m_onClick(std::move(onClick)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onClick();
            // The release is consumed, so neither the watched widget nor its parents handle it
            // again.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
};

QPushButton *filledButton(const QString &text, const QString &name, const QString &icon = {}) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    if (!icon.isEmpty())
        b->setIcon(core::MaterialIcons::icon(icon, Qt::white));
    b->setStyleSheet(
        QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;border-radius:10px;"
                       "padding:9px 18px;font-weight:600;}"));
    return b;
}

QPushButton *plainButton(const QString &text, const QString &name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:#7C3AED;border:1px solid #C4B5FD;"
                       "border-radius:10px;padding:9px 18px;font-weight:600;}"));
    return b;
}

// A dialog's shell: a title row (optionally with a close button) over the content.
QWidget *dialogShell(const QString &name, const QString &title, QVBoxLayout **body,
                     bool closeButton) {
    auto *w = new QWidget;
    w->setObjectName(name);
    w->setMinimumWidth(520);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(22, 18, 22, 18);
    v->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *t = new QLabel(title);
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(name + QStringLiteral("Title"));
    t->setStyleSheet(
        QStringLiteral("font-size:18px;font-weight:700;color:%1;").arg(communityText().name()));
    header->addWidget(t, 1);
    if (closeButton) {
        auto *close = new QToolButton;
        close->setObjectName(name + QStringLiteral("Close"));
        close->setToolTip(QStringLiteral("Close"));
        close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), communityMuted()));
        close->setAutoRaise(true);
        // The navigator is looked up at the click and not while building, as the dialog is not yet
        // attached to one at that point. Popping without a value counts as a dismissal.
        QObject::connect(close, &QToolButton::clicked, w, [w] {
            if (core::AppNavigator *nav = core::AppNavigator::of(w))
                nav->pop();
        });
        header->addWidget(close);
    }
    v->addLayout(header);
    *body = v;
    return w;
}

// Tells a dismissed dialog from a submitted one: popping without a value gives nullopt, while a
// submitted text comes back even when it is empty. That is what lets a post be shared without a
// comment.
std::optional<QString> dialogText(const QVariant &result) {
    if (!result.isValid() || result.isNull())
        return std::nullopt;
    return result.toString();
}

} // namespace

// Body -----------------------------------------------------------------------------------------

CommunityPostBody::CommunityPostBody(const QString &text, bool hasMedia, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_limit(hasMedia ? mediaLineLimit : textLineLimit) {
    setObjectName(QStringLiteral("communityPostBody"));
    // The body's height depends on how its text wraps, so the parent layout has to ask
    // heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("communityPostBodyText"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::RichText);
    m_label->setFont(bodyFont());
    m_label->setStyleSheet(QStringLiteral("color:%1;").arg(communityText().name()));
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The one link the label ever contains is the one htmlFor() puts after a shortened text, so
    // its address need not be looked at.
    connect(m_label, &QLabel::linkActivated, this, [this] { setExpanded(true); });
    v->addWidget(m_label);
    m_less = new QPushButton(QStringLiteral("Show less"));
    m_less->setObjectName(QStringLiteral("communityShowLess"));
    m_less->setFlat(true);
    m_less->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#7C3AED;border:none;font-weight:600;}"));
    connect(m_less, &QPushButton::clicked, this, [this] { setExpanded(false); });
    v->addWidget(m_less, 0, Qt::AlignLeft);
    m_less->hide();
    // Gives the label its text before the first resize; the real width replaces this assumed one
    // later.
    relayout(400);
}

// Used for the shown label, the line count and the detached measuring label alike. If one of them
// used another font, the text would be cut at the wrong word or the height would not fit.
QFont CommunityPostBody::bodyFont() {
    QFont f(core::AppFonts::poppins);
    f.setPixelSize(15);
    return f;
}

// Lays the text out line by line and stops at the first line past the limit, so a very long post
// costs no more than limit + 1 lines. With a limit of 2, "a\nb\nc" gives true at the third line.
bool CommunityPostBody::exceeds(const QString &text, const QFont &font, int limit, int width) {
    // A text layout breaks lines at line separators only.
    QString broken = text;
    broken.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(broken, font);
    QTextOption option;
    // A word wider than the line, such as a long address, is broken and counted as the several
    // lines it takes.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (++lines > limit) {
            layout.endLayout();
            return true;
        }
    }
    layout.endLayout();
    return false;
}

// Finds the longest run of whole words that fits the limit together with the dots and the link
// text. The words are joined by single spaces, so the preview loses the line breaks of the
// original.
QString CommunityPostBody::_truncatedPostText(const QString &text, const QFont &font, int limit,
                                              int width) {
    const QStringList words =
        text.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    int low = 0, high = int(words.size());
    QString best;
    // Binary search over the number of words, which works because more words never take fewer
    // lines. If 6 of 10 words fit, it tries 5 (fits), 8 (too long), 6 (fits) and 7 (too long), and
    // keeps the preview with 6.
    while (low <= high) {
        const int middle = (low + high) / 2;
        const QString candidate =
            middle == 0 ? QStringLiteral("...")
                        : words.mid(0, middle).join(QLatin1Char(' ')) + QStringLiteral("...");
        if (exceeds(candidate + moreLink, font, limit, width)) {
            high = middle - 1;
        } else {
            best = candidate;
            low = middle + 1;
        }
    }
    // Stays empty when not even the bare dots and the link fit; the link alone is then shown.
    return best;
}

// m_overflows comes from the last relayout(), so the answer holds for the width the label was last
// laid out for.
bool CommunityPostBody::isCollapsed() const {
    return m_overflows && !m_expanded;
}

QString CommunityPostBody::shownText() const {
    return m_label->text();
}

void CommunityPostBody::setExpanded(bool expanded) {
    m_expanded = expanded;
    // The width has not changed, so without this reset relayout() would return early and keep the
    // old text.
    m_laidOutFor = -1;
    relayout(width() > 0 ? width() : 400);
    // The height hint differs between the short and the full text; the parent layout has to be
    // told to ask again.
    updateGeometry();
}

// Both relayout() and heightForWidth() take their text from here, which keeps the measured height
// in line with what is shown. It changes no member, so it may be called during a layout pass.
QString CommunityPostBody::htmlFor(int width, bool *overflows) const {
    const QFont font = bodyFont();
    const bool over = exceeds(m_text, font, m_limit, width);
    // Reported for an expanded body as well, since the "Show less" button depends on it.
    if (overflows)
        *overflows = over;
    if (over && !m_expanded) {
        const QString preview = _truncatedPostText(m_text, font, m_limit, width);
        // The arg() call applies to the link's literal alone, not to the joined string, so a "%1"
        // typed in a post is left as it is.
        return wrapBody(preview.toHtmlEscaped() +
                        QStringLiteral("<a href=\"more\" style=\"color:#7C3AED;"
                                       "font-weight:700;text-decoration:none;\">%1</a>")
                            .arg(moreLink.toHtmlEscaped()));
    }
    return wrapBody(paragraphHtml(m_text));
}

void CommunityPostBody::relayout(int width) {
    if (width == m_laidOutFor)
        return;
    // Stored before the text is set, so a nested call for the same width returns at once.
    m_laidOutFor = width;
    bool over = false;
    const QString html = htmlFor(width, &over);
    m_overflows = over;
    // Setting a text invalidates the surrounding layouts, so an identical one is not set again.
    if (m_label->text() != html)
        m_label->setText(html);
    // A text that fits needs no button even when expanded, for instance after the window has been
    // widened.
    m_less->setVisible(m_overflows && m_expanded);
}

int CommunityPostBody::heightForWidth(int width) const {
    // Asked in the middle of the parent's layout pass: the shown label must not change here (a
    // new text invalidates the layouts that are computing), so a detached label measures.
    static QLabel *measure = [] {
        // One label serves all bodies and is never deleted, so this may run on the GUI thread
        // only. Wrapping, format and font have to match those of m_label, or the height would be
        // measured for a different text flow.
        auto *l = new QLabel;
        l->setWordWrap(true);
        l->setTextFormat(Qt::RichText);
        l->setFont(bodyFont());
        return l;
    }();
    bool over = false;
    const QString html = htmlFor(width, &over);
    if (measure->text() != html)
        measure->setText(html);
    int h = measure->heightForWidth(width);
    // Adds the "Show less" row: 2 is the spacing set on the layout in the constructor, followed by
    // the button's own height.
    if (over && m_expanded)
        h += 2 + m_less->sizeHint().height();
    return h;
}

QSize CommunityPostBody::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void CommunityPostBody::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Resized by the parent's layout: the new text follows once that pass is over.
    if (width() == m_laidOutFor)
        return;
    // The width is read when the queued call runs, not now. After several resizes in one pass, the
    // first call lays out for the final width and the others find nothing left to do.
    QPointer<CommunityPostBody> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->relayout(self->width());
        },
        Qt::QueuedConnection);
}

// Shared original --------------------------------------------------------------------------------

CommunitySharedPost::CommunitySharedPost(const CommunityPost *original, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("communitySharedPost"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("#communitySharedPost{border:1px solid %1;border-radius:12px;}")
            .arg(communityDark() ? QStringLiteral("#2A2E35") : QStringLiteral("#E5E7EB")));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    // A missing original and a deleted one look the same: one notice, with neither author nor
    // pictures. The pointer is read only while this constructor runs, so the caller may pass the
    // address of a local post.
    if (!original || original->deletedAt) {
        auto *gone = mutedLabel(QStringLiteral("The original post is no longer available."),
                                QStringLiteral("communitySharedPostGone"));
        v->addWidget(gone);
        return;
    }
    auto *by = mutedLabel(QStringLiteral("Originally shared by ") + original->author.name,
                          QStringLiteral("communitySharedPostAuthor"));
    setBold(by);
    v->addWidget(by);
    if (!original->body.isEmpty()) {
        auto *body = new QLabel(original->body);
        body->setObjectName(QStringLiteral("communitySharedPostBody"));
        // Unlike the card's own body, this one is shown in full, as plain text and without a line
        // limit.
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFont(CommunityPostBody::bodyFont());
        setTextColor(body, communityText());
        v->addWidget(body);
    }
    if (!original->media.isEmpty())
        v->addWidget(new CommunityMediaGrid(original->media));
}

// Card -------------------------------------------------------------------------------------------

CommunityPostCard::CommunityPostCard(CommunityPost post,
                                     std::shared_ptr<const CommunityService> service,
                                     PostChanged onChanged, std::function<void()> onOpenProfile,
                                     bool canModerate, bool flat, QWidget *parent)
    : QWidget(parent)
    , m_post(std::move(post))
    , m_service(service)
    , m_onChanged(std::move(onChanged))
    , m_onOpenProfile(std::move(onOpenProfile))
    , m_canModerate(canModerate)
    , m_flat(flat) {
    setObjectName(QStringLiteral("communityPostCard"));
    setProperty("postId", m_post.id);
    // Without this attribute the background and border of the style sheet below would not be
    // painted for a QWidget subclass.
    setAttribute(Qt::WA_StyledBackground, true);
    const QString surface = communitySurface().name();
    setStyleSheet(
        flat ? QStringLiteral("#communityPostCard{background:%1;border-bottom:1px solid %2;}")
                   .arg(surface,
                        communityDark() ? QStringLiteral("#2A2E35") : QStringLiteral("#E5E7EB"))
             : QStringLiteral("#communityPostCard{background:%1;border-radius:16px;"
                              "border:1px solid %2;}")
                   .arg(surface,
                        communityDark() ? QStringLiteral("#1F232A") : QStringLiteral("#EEF0F6")));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 8);
    v->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *avatar = new CommunityAvatar(m_post.author, 23);
    header->addWidget(avatar);
    auto *who = new QWidget;
    who->setObjectName(QStringLiteral("communityPostAuthor"));
    auto *wv = new QVBoxLayout(who);
    wv->setContentsMargins(0, 0, 0, 0);
    wv->setSpacing(1);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    auto *name = new QLabel(m_post.author.name.isEmpty() ? QStringLiteral("Association member")
                                                         : m_post.author.name);
    name->setObjectName(QStringLiteral("communityPostAuthorName"));
    name->setTextFormat(Qt::PlainText);
    setBold(name);
    setTextColor(name, communityText());
    nameRow->addWidget(name);
    if (m_post.isPlatformBroadcast) {
        auto *badge = new QLabel;
        badge->setObjectName(QStringLiteral("communityVerifiedBadge"));
        badge->setToolTip(QStringLiteral("Verified"));
        badge->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("verified"), kCommunityAccent).pixmap(16, 16));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch();
    wv->addLayout(nameRow);
    wv->addWidget(mutedLabel(communityRoleLabel(m_post.author.roleSlug) + QStringLiteral(" · ") +
                                 communityTimeAgo(m_post.createdAt),
                             QStringLiteral("communityPostMeta")));
    header->addWidget(who, 1);
    // A platform broadcast has no profile to open, and without a callback there is nothing to run;
    // in both cases the header stays inert and keeps the normal cursor.
    if (!m_post.isPlatformBroadcast && m_onOpenProfile) {
        for (QWidget *w : {static_cast<QWidget *>(avatar), who}) {
            w->setCursor(Qt::PointingHandCursor);
            // Each widget gets a filter of its own, owned by that widget. Capturing the card is
            // fine because both widgets are its children and go with it.
            w->installEventFilter(new ClickFilter(w, [this] { m_onOpenProfile(); }));
        }
    }
    // The test is whether a delivery is present, not whether its id has text, so broadcasts and
    // posts with a delivery id never get this menu. Authors can edit and remove; a moderator who
    // is not the author can only remove.
    if (!broadcastDelivery() && (_isMine() || m_canModerate)) {
        auto *more = new QToolButton;
        more->setObjectName(QStringLiteral("communityPostMenu"));
        more->setIcon(core::MaterialIcons::icon(QStringLiteral("more_horiz"), communityMuted()));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        // QToolButton::setMenu() does not take ownership, so the button is made the menu's parent
        // here.
        m_menu = new QMenu(more);
        m_menu->setObjectName(QStringLiteral("communityPostMenuList"));
        if (_isMine()) {
            QAction *edit = m_menu->addAction(QStringLiteral("Edit post"));
            edit->setObjectName(QStringLiteral("communityEditPost"));
            connect(edit, &QAction::triggered, this, [this] { _edit(); });
        }
        QAction *remove = m_menu->addAction(QStringLiteral("Remove post"));
        remove->setObjectName(QStringLiteral("communityRemovePost"));
        connect(remove, &QAction::triggered, this, [this] { _delete(); });
        more->setMenu(m_menu);
        header->addWidget(more, 0, Qt::AlignTop);
    }
    v->addLayout(header);

    const CommunityPost *original = m_post.originalPost();
    // Pictures of the shared original count too, since they take up room in the same card; either
    // kind selects the body's line limit for posts with media.
    const bool hasMedia =
        !m_post.media.isEmpty() || (m_post.isShare() && original && !original->media.isEmpty());
    if (!m_post.body.isEmpty())
        v->addWidget(new CommunityPostBody(m_post.body, hasMedia));
    // The original may be null here; CommunitySharedPost then shows its notice.
    if (m_post.isShare())
        v->addWidget(new CommunitySharedPost(original));
    if (!m_post.media.isEmpty())
        v->addWidget(new CommunityMediaGrid(m_post.media));

    auto *counts = new QHBoxLayout;
    counts->addWidget(mutedLabel(countText(m_post.reactionCount, QStringLiteral("reaction")),
                                 QStringLiteral("communityReactionCount")));
    counts->addStretch();
    counts->addWidget(mutedLabel(countText(m_post.commentCount, QStringLiteral("comment")),
                                 QStringLiteral("communityCommentCount")));
    v->addLayout(counts);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(
        QStringLiteral("color:%1;").arg(communityDark() ? "#2A2E35" : "#E5E7EB"));
    v->addWidget(divider);

    auto *actions = new QHBoxLayout;
    // The %1 stays open until the loop below fills in the muted colour for each button.
    const QString actionCss = QStringLiteral(
        "QPushButton{background:transparent;border:none;padding:6px;color:%1;font-weight:600;}"
        "QPushButton:disabled{color:#9CA3AF;}");
    m_react = new QPushButton;
    m_react->setObjectName(QStringLiteral("communityReact"));
    m_comment = new QPushButton;
    m_comment->setObjectName(QStringLiteral("communityComment"));
    m_shareButton = new QPushButton;
    m_shareButton->setObjectName(QStringLiteral("communityShare"));
    for (QPushButton *b : {m_react, m_comment, m_shareButton}) {
        b->setStyleSheet(actionCss.arg(communityMuted().name()));
        actions->addWidget(b, 1);
    }
    connect(m_react, &QPushButton::clicked, this, [this] { _react(); });
    connect(m_comment, &QPushButton::clicked, this, [this] { openComments(); });
    connect(m_shareButton, &QPushButton::clicked, this, [this] { _share(); });
    v->addLayout(actions);
    // The buttons were created without icon or text; this gives them both, according to the
    // reaction and width state.
    syncButtons();
}

// The first arg() fills %1, the second the two places left: 1 gives "1 reaction", while 0 and 2
// give "0 reactions" and "2 reactions".
QString CommunityPostCard::countText(int count, const QString &noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(noun,
                                                    count == 1 ? QString() : QStringLiteral("s"));
}

// Accepts a newer copy of the post without rebuilding any widget. On false the card keeps its old
// post and the caller has to replace the card itself.
bool CommunityPostCard::takeRefreshed(const CommunityPost &refreshed) {
    if (!m_post.showsAs(refreshed))
        return false;
    m_post = refreshed;
    // The post's own pictures and the shared original's, each grid taking the list it shows.
    const CommunityPost *original = m_post.originalPost();
    // The search is recursive and so also finds the grid inside the shared original. A grid
    // refuses a list whose pictures differ from its own, so the original's grid turns down the
    // post's list and is then offered the original's.
    for (CommunityMediaGrid *grid : findChildren<CommunityMediaGrid *>())
        if (!grid->takeAddresses(m_post.media) && original)
            grid->takeAddresses(original->media);
    return true;
}

bool CommunityPostCard::_isMine() const {
    const QString me = m_service->currentUserId();
    // Without a signed-in user the id is empty; the first test keeps that from matching a post
    // whose author id is empty as well.
    return !me.isEmpty() && m_post.authorUserId == me;
}

// Presence and content say different things: a value means the post belongs to a broadcast, and
// the string is the delivery id, which is empty for a broadcast that carries none.
std::optional<QString> CommunityPostCard::broadcastDelivery() const {
    if (m_post.isPlatformBroadcast || m_post.platformDeliveryId)
        return m_post.platformDeliveryId.value_or(QString());
    return std::nullopt;
}

// The single place that turns m_post.reactedByMe, m_narrow and m_busy into what the buttons show;
// it must be called after a change to any of them.
void CommunityPostCard::syncButtons() {
    const bool narrow = m_narrow;
    const auto set = [&](QPushButton *b, const QString &icon, const QString &label, QColor colour) {
        b->setIcon(core::MaterialIcons::icon(icon, colour));
        b->setIconSize(QSize(narrow ? 24 : 18, narrow ? 24 : 18));
        b->setText(narrow ? QString() : label);
        // The tooltip keeps the label, since a narrow card shows the icon alone.
        b->setToolTip(label);
        // All three buttons are locked together while a reaction or a share is under way.
        b->setEnabled(!m_busy);
    };
    if (m_post.reactedByMe)
        set(m_react, QStringLiteral("favorite"), QStringLiteral("Reacted"),
            QColor(0xF4, 0x3F, 0x5E));
    else
        set(m_react, QStringLiteral("favorite_border"), QStringLiteral("React"), communityMuted());
    set(m_comment, QStringLiteral("chat_bubble_outline"), QStringLiteral("Comment"),
        communityMuted());
    set(m_shareButton, QStringLiteral("reply"), QStringLiteral("Share"), communityMuted());
}

void CommunityPostCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool narrow = width() < narrowWidth;
    // Only crossing narrowWidth matters; other resizes leave the buttons alone.
    if (narrow == m_narrow)
        return;
    // Set at once, so further resizes in the same pass compare with the newest state. The queued
    // call reads it when it runs; if the card goes narrow and wide again, both calls apply the
    // final state.
    m_narrow = narrow;
    // Resized by the parent's layout: the buttons change once that pass is over.
    QPointer<CommunityPostCard> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->syncButtons();
        },
        Qt::QueuedConnection);
}

void CommunityPostCard::report(std::optional<CommunityPost> updated,
                               std::optional<QString> removed) {
    if (m_onChanged)
        m_onChanged(std::move(updated), std::move(removed));
}

void CommunityPostCard::snack(const QString &text) {
    // Outside a navigator there is nowhere to show the message, and it is dropped.
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->showSnackBarMessage(text);
}

QCoro::Task<> CommunityPostCard::_react() {
    // Ignores a second click while a request is still running, which would otherwise toggle the
    // reaction back.
    if (m_busy)
        co_return;
    QPointer<CommunityPostCard> self(this);
    m_busy = true;
    syncButtons();
    // Everything needed after the wait is copied to locals, which live in the coroutine's frame.
    // The members are gone if the card is deleted before the answer arrives.
    const CommunityPost post = m_post;
    const std::optional<QString> delivery = broadcastDelivery();
    const PostChanged onChanged = m_onChanged;
    const std::shared_ptr<const CommunityService> service = m_service;
    try {
        // A broadcast's reaction is kept under its delivery id, another post's under the post id.
        // Both calls answer whether the user has now reacted.
        const bool reacted = delivery ? co_await service->togglePlatformReaction(*delivery)
                                      : co_await service->toggleReaction(post.id);
        // Counts from the number the card showed at the click: 4 becomes 5 after reacting and 3
        // after withdrawing. The lower bound keeps 0 from turning into -1.
        const int count = std::max(0, post.reactionCount + (reacted ? 1 : -1));
        // Reported even if the card has gone by now, so the owner of the list still learns the new
        // state. The fourth and fifth arguments are the reaction flag and count; nullopt keeps a
        // field as it was.
        if (onChanged)
            onChanged(post.copyWith(std::nullopt, std::nullopt, std::nullopt, reacted, count),
                      std::nullopt);
    } catch (...) {
        const QString text = communityFailureText(std::current_exception());
        if (self)
            self->snack(QStringLiteral("Could not update reaction: ") + text);
    }
    // Reached after success and failure alike, so the buttons never stay locked on a card that
    // still exists.
    if (self) {
        self->m_busy = false;
        self->syncButtons();
    }
}

void CommunityPostCard::openComments() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    const CommunityPost post = m_post;
    const PostChanged onChanged = m_onChanged;
    // Each added comment raises the count of the entry as the sheet found it.
    auto counted = std::make_shared<int>(post.commentCount);
    // The callback captures copies and not the card, so the sheet can go on reporting after the
    // card was deleted. Starting from 4 comments, two new ones report 5 and then 6; a plain
    // captured integer could not be raised, as a lambda's copies are const.
    auto *sheet = new CommunityCommentsSheet(post, m_service, [post, onChanged, counted] {
        *counted += 1;
        if (onChanged)
            onChanged(post.copyWith(std::nullopt, *counted), std::nullopt);
    });
    core::PopupOptions options;
    nav->showBottomSheet(sheet, options);
}

QCoro::Task<std::optional<QString>> CommunityPostCard::_shareDialog(QWidget *context,
                                                                    CommunityPost post) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    QVBoxLayout *body = nullptr;
    QWidget *dialog = dialogShell(QStringLiteral("communityShareDialog"),
                                  QStringLiteral("Share to your timeline"), &body, true);
    auto *text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("communityShareText"));
    text->setPlaceholderText(QStringLiteral("Add your thoughts (optional)"));
    // The field starts at three lines and may grow to six, with 12 pixels for its frame and
    // margins: at a line spacing of 20, from 72 to 132 pixels.
    const int line = text->fontMetrics().lineSpacing();
    text->setMinimumHeight(3 * line + 12);
    text->setMaximumHeight(6 * line + 12);
    body->addWidget(text);
    auto *caption =
        mutedLabel(QStringLiteral("Original post"), QStringLiteral("communityShareCaption"));
    setBold(caption);
    body->addWidget(caption);
    // The original can be long, so it scrolls within a fixed height and leaves the submit button
    // in reach.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(nav->width() < CommunityPostCard::narrowWidth ? 420 : 360);
    scroll->setWidget(new CommunitySharedPost(&post));
    body->addWidget(scroll);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *submit = filledButton(QStringLiteral("Share post"),
                                QStringLiteral("communityShareSubmit"), QStringLiteral("share"));
    // The trimmed text becomes the dialog's result. The close button pops without a value, which
    // the caller receives as nullopt.
    QObject::connect(submit, &QPushButton::clicked, dialog, [dialog, text] {
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop(text->toPlainText().trimmed());
    });
    row->addWidget(submit);
    body->addLayout(row);
    text->setFocus();
    // Suspends until the dialog is closed, by its buttons or otherwise.
    const QVariant result = co_await nav->showDialog(dialog);
    co_return dialogText(result);
}

// Returns the trimmed text after Save, and nullopt after Cancel or a dismissal. An emptied field
// comes back as an empty text, not as a cancellation.
QCoro::Task<std::optional<QString>> CommunityPostCard::_textDialog(QWidget *context,
                                                                   QString initial) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    QVBoxLayout *body = nullptr;
    QWidget *dialog = dialogShell(QStringLiteral("communityEditDialog"),
                                  QStringLiteral("Edit post"), &body, false);
    auto *text = new QPlainTextEdit(initial);
    text->setObjectName(QStringLiteral("communityEditText"));
    text->setMinimumHeight(7 * text->fontMetrics().lineSpacing() + 12);
    body->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = plainButton(QStringLiteral("Cancel"), QStringLiteral("communityEditCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop();
    });
    auto *save = filledButton(QStringLiteral("Save"), QStringLiteral("communityEditSave"));
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, text] {
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop(text->toPlainText().trimmed());
    });
    row->addWidget(cancel);
    row->addWidget(save);
    body->addLayout(row);
    text->setFocus();
    const QVariant result = co_await nav->showDialog(dialog);
    co_return dialogText(result);
}

QCoro::Task<> CommunityPostCard::_share() {
    // Taken together with the copies below before the first wait, because the card may be deleted
    // while the dialog is open.
    QPointer<CommunityPostCard> self(this);
    const CommunityPost post = m_post;
    const std::optional<QString> delivery = broadcastDelivery();
    std::shared_ptr<const CommunityService> service = m_service;
    const PostChanged onChanged = m_onChanged;
    // A member's re-share of a broadcast shares the broadcast itself.
    CommunityPost shown = post;
    // Changes only the preview in the dialog; the request below still goes by the delivery id. If
    // the original is missing, the re-share itself is previewed.
    if (delivery && !post.isPlatformBroadcast && post.originalPost())
        shown = *post.originalPost();
    const std::optional<QString> text = co_await _shareDialog(this, shown);
    // Nothing is sent when the dialog was dismissed or the card disappeared behind it.
    if (!text || !self)
        co_return;
    // Locked only now and not at the click, so cancelling the dialog has nothing to undo.
    self->m_busy = true;
    self->syncButtons();
    try {
        // Sharing a broadcast reports no new post to the owner. Sharing an ordinary one reads the
        // created post back by its id and passes it on through the callback.
        if (delivery) {
            co_await service->sharePlatformBroadcast(*delivery, *text);
        } else {
            const QString id = co_await service->sharePost(post.id, *text);
            const std::optional<CommunityPost> created = co_await service->getPost(id);
            if (created && onChanged)
                onChanged(created, std::nullopt);
        }
        if (self)
            self->snack(QStringLiteral("Shared to your timeline."));
    } catch (...) {
        const QString failure = communityFailureText(std::current_exception());
        if (self)
            self->snack(QStringLiteral("Could not share post: ") + failure);
    }
    // Runs after either outcome and releases the lock taken before the request.
    if (self) {
        self->m_busy = false;
        self->syncButtons();
    }
}

QCoro::Task<> CommunityPostCard::_edit() {
    // After the dialog only these copies are used and never the card, so no QPointer is needed.
    const CommunityPost post = m_post;
    std::shared_ptr<const CommunityService> service = m_service;
    const PostChanged onChanged = m_onChanged;
    const std::optional<QString> text = co_await _textDialog(this, post.body);
    if (!text)
        co_return;
    try {
        co_await service->updatePost(post.id, *text);
        // Reported only once the server has accepted the text. The copy differs from the post as
        // it was before the dialog in its body alone.
        if (onChanged)
            onChanged(post.copyWith(*text), std::nullopt);
    } catch (...) {
        // A failed edit leaves the post as it was, without a message.
    }
}

QCoro::Task<> CommunityPostCard::_delete() {
    QPointer<CommunityPostCard> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // Decides only the wording of the question; author and moderator both end in the same
    // deletePost() call.
    const bool mine = _isMine();
    QVBoxLayout *body = nullptr;
    QWidget *dialog = dialogShell(
        QStringLiteral("communityRemoveDialog"),
        mine ? QStringLiteral("Delete post?") : QStringLiteral("Remove post?"), &body, false);
    auto *message = new QLabel(
        mine ? QStringLiteral(
                   "This removes your post from the community. Shares will retain a clear "
                   "unavailable-original notice.")
             : QStringLiteral("This will remove the post from your association community."));
    message->setObjectName(QStringLiteral("communityRemoveMessage"));
    message->setWordWrap(true);
    body->addWidget(message);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = plainButton(QStringLiteral("Cancel"), QStringLiteral("communityRemoveCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop(false);
    });
    auto *confirm =
        filledButton(QStringLiteral("Remove"), QStringLiteral("communityRemoveConfirm"));
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] {
        if (core::AppNavigator *n = core::AppNavigator::of(dialog))
            n->pop(true);
    });
    row->addWidget(cancel);
    row->addWidget(confirm);
    body->addLayout(row);
    // Copied before the wait below, as the card may be gone by the time the question is answered.
    const CommunityPost post = m_post;
    std::shared_ptr<const CommunityService> service = m_service;
    const PostChanged onChanged = m_onChanged;
    const QVariant answer = co_await nav->showDialog(dialog);
    // A dialog dismissed without a value gives an invalid QVariant, which reads as false, so only
    // an explicit confirmation deletes the post.
    if (!answer.toBool())
        co_return;
    try {
        co_await service->deletePost(post.id);
        // No updated post but an id as second argument: this is how the owner is told to take the
        // entry out. The card does not remove itself.
        if (onChanged)
            onChanged(std::nullopt, post.id);
    } catch (...) {
        // Read first, because current_exception() has a value only inside the handler; the message
        // is then shown only if the card still exists.
        const QString failure = communityFailureText(std::current_exception());
        if (self)
            self->snack(QStringLiteral("Could not remove post: ") + failure);
    }
}

} // namespace kelmar::community
