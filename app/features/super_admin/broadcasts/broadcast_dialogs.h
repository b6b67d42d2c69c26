// The publisher's dialogs over one broadcast: editing its text and image, and reading the
// discussion under it across every association.
#pragma once

#include "features/super_admin/broadcasts/broadcast_publisher_service.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar::core {
class AppNavigator;
}

namespace kelmar::super_admin {

// Sizes a dialog: the whole window under 600 pixels, else at most `maxWidth` by `height`
// (0: its own height), 32 pixels from the window's edges.
void fitDialog(QWidget *dialog, const QWidget *window, int maxWidth, int height = 0);

class EditBroadcastDialog : public QWidget {
    Q_OBJECT
public:
    EditBroadcastDialog(const BroadcastPublisherService *service, QJsonObject broadcast,
                        QWidget *parent = nullptr);

    bool isSaving() const { return m_saving; }
    // Takes the file at `path` as the new image; a refused file is ignored.
    void takeImage(const QString &path);
    void removeImage();
    // Saves and closes with true; nothing when there is nothing to save.
    QCoro::Task<> save();

private:
    void sync();

    const BroadcastPublisherService *m_service;
    QJsonObject m_broadcast;
    QJsonArray m_media;
    std::optional<PickedImage> m_newImage;
    bool m_removed = false;
    bool m_saving = false;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_replace = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

class BroadcastDiscussionDialog : public QWidget {
    Q_OBJECT
public:
    BroadcastDiscussionDialog(const BroadcastPublisherService *service, QString broadcastId,
                              QWidget *parent = nullptr);
    bool isLoaded() const { return m_loaded; }

private:
    QCoro::Task<> _load();

    const BroadcastPublisherService *m_service;
    QString m_broadcastId;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_waiting = nullptr;
    bool m_loaded = false;
};

} // namespace kelmar::super_admin
