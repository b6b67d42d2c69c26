// The publisher's dialogs over one broadcast: editing its text and image, and reading the
// discussion under it across every association.
#pragma once

#include "core/navigation/app_navigator.h"
#include "features/super_admin/broadcasts/broadcast_publisher_service.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QWidget;
class QPushButton;
class QVBoxLayout;

namespace kelmar::super_admin {

// Sizes and shapes a dialog that paints its own surface: the whole window without rounded
// corners under 600 pixels, else at most `maxWidth` by `height` (0: its own height), 32 pixels
// from the window's edges, with corners of `radius`. Show it with `dialogOptions()`.
void fitDialog(QWidget *dialog, const QWidget *window, int maxWidth, int height = 0,
               int radius = 24);
core::PopupOptions dialogOptions();

// Keeps a multi-line field between `minLines` and `maxLines` of text high as its text grows;
// beyond that it scrolls.
void growWithText(QPlainTextEdit *field, int minLines, int maxLines);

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
    QWidget *m_saveRing = nullptr;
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
    QWidget *m_waiting = nullptr;
    bool m_loaded = false;
};

} // namespace kelmar::super_admin
