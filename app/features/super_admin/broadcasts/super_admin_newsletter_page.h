// The platform console's broadcast publisher: the publisher's name, logo and cover, the composer
// that publishes to every association, the active broadcasts with their answers, and the recent
// internal activity. Every write goes through the publisher service.
#pragma once

#include "features/super_admin/broadcasts/broadcast_publisher_service.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QListWidget;
class QStackedWidget;

namespace kelmar {
class MasonryLayout;
class PullToRefresh;
} // namespace kelmar

namespace kelmar::super_admin {

class SuperAdminNewsletterPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 600;
    static constexpr int gridWidth = 1050;
    static constexpr int auditShown = 10;

    explicit SuperAdminNewsletterPage(QWidget *parent = nullptr);
    ~SuperAdminNewsletterPage() override;

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const PublisherState &state() const { return m_state; }
    const std::optional<PickedImage> &pickedImage() const { return m_picked; }
    // The width left to the column of cards, which decides the grid and the publish button.
    int columnWidth() const;
    int gridColumns() const;

    // Refreshes the page state; a failure passes to the caller once loading is cleared.
    QCoro::Task<> _load();
    QCoro::Task<> _reload();
    QCoro::Task<> _publish();
    // Takes the file at `path` as the composer's image, the logo or (with `banner`) the cover.
    QCoro::Task<> _takeImage(QString path, bool forProfile = false, bool banner = false);
    QCoro::Task<> _pickImage(bool forProfile = false, bool banner = false);
    QCoro::Task<> _deleteBroadcast(QString broadcastId);
    QCoro::Task<> _saveName(QString name);
    QCoro::Task<> _editBroadcast(QJsonObject broadcast);
    void _openDiscussion(QString broadcastId);
    // The full-screen viewer of a card's image, zoomable, over the page: `pixmap` at once, the
    // picture at `address` once fetched.
    void _openViewer(const QPixmap &pixmap, const QString &address = {});

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void sync();
    void rebuildCards();
    void showCover();
    QWidget *buildCard(const QJsonObject &broadcast);
    // Signs the pictures of the cards just built, all in one request, and shows each.
    void loadPictures();
    static QCoro::Task<> showPicture(QPointer<QLabel> target, QPointer<QWidget> placeholder,
                                     QString address);
    void showMessage(const QString &text);

    std::unique_ptr<BroadcastPublisherService> m_service;
    PublisherState m_state;
    std::optional<PickedImage> m_picked;
    bool m_loading = true;
    bool m_busy = false;
    int m_builtColumns = 0;
    struct PendingPicture {
        QPointer<QLabel> target;
        QPointer<QWidget> placeholder;
        QString path;
    };
    QList<PendingPicture> m_pendingPictures;

    QStackedWidget *m_stack = nullptr;
    PullToRefresh *m_refresh = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_logo = nullptr;
    QPushButton *m_editName = nullptr;
    QPushButton *m_changeLogo = nullptr;
    QPushButton *m_cover = nullptr;
    QPlainTextEdit *m_composer = nullptr;
    QWidget *m_preview = nullptr;
    QPushButton *m_dropImage = nullptr;
    QPushButton *m_attach = nullptr;
    QPushButton *m_publish = nullptr;
    QWidget *m_publishRing = nullptr;
    QFrame *m_header = nullptr;
    QWidget *m_grid = nullptr;
    MasonryLayout *m_masonry = nullptr;
    QListWidget *m_activity = nullptr;
};

} // namespace kelmar::super_admin
