// The association administrator's settings page: general data and preferences of the
// association record, the branding images and social links, and the way into the deletion
// flow. It always works on the association of the signed-in user's `users` row. Two
// process-wide caches (the user's context and the association row) let a page opened again
// show its form at once and refresh it in the background.
//
// Object names used by tests: the fields "nameField", "emailField", "websiteField",
// "phoneField", "customIdField", "descriptionField", "missionField", "visionField",
// "facebookField", "twitterField", "linkedinField", "instagramField"; the tiles "typeTile",
// "duesTile", "dateFormatTile", "timeFormatTile", "timezoneTile" (each with a "...Label");
// "registrationSwitch", "saveButton", "saveSpinner", "bannerBox", "logoBox", "deleteButton";
// the panels "loadingPanel", "errorPanel" (with "retryButton"), "settingsForm"; the error
// dialog "settingsErrorDialog" with "errorDialogTitle", "errorDialogMessage", "errorDialogOk".
#pragma once

#include "features/associations/services/association_branding.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace associations {

// Empties both caches of the settings page (sign-out, account deletion).
void clearAssociationSettingsPageCache();

class AssociationSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideBreakpoint = 600;

    // Builds the page the "Delete Association" button pushes, given the trimmed name in the
    // field: the deletion page unless a test replaces it.
    static std::function<QWidget *(const QString &associationName)> &deletionPageFactory();

    // Over `client`, else the process-wide backend client.
    explicit AssociationSettingsPage(core::BackendClient *client = nullptr,
                                     QWidget *parent = nullptr);
    ~AssociationSettingsPage() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> loadError() const { return m_loadError; }
    std::optional<QString> associationId() const { return m_associationId; }
    QString storedType() const { return m_type; }
    QString duesFrequency() const { return m_duesFrequency; }
    QString dateFormat() const { return m_dateFormat; }
    QString timeFormat() const { return m_timeFormat; }
    QString timezone() const { return m_timezone; }
    QString timezoneLabel() const { return m_timezoneLabel; }
    bool openForRegistration() const { return m_openForRegistration; }
    const std::optional<PickedImage> &pickedBanner() const { return m_banner; }
    const std::optional<PickedImage> &pickedLogo() const { return m_logo; }

    QCoro::Task<> _loadCurrentUser(bool silent);
    QCoro::Task<> _loadAssociationData(bool silent);
    QCoro::Task<> _saveSettings();
    QCoro::Task<> _showTypeBottomSheet();
    QCoro::Task<> _showDuesFrequencyBottomSheet();
    QCoro::Task<> _showDateFormatBottomSheet();
    QCoro::Task<> _showTimeFormatBottomSheet();
    QCoro::Task<> _showTimezoneBottomSheet();
    QCoro::Task<> _pickBannerImage();
    QCoro::Task<> _pickAvatarImage();

    // The update a save writes, from the form as it stands and the image addresses to write.
    QJsonObject buildUpdate(const std::optional<QString> &bannerUrl,
                            const std::optional<QString> &avatarUrl) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct StoredImage {
        std::optional<QString> addressToWrite;
        std::optional<QString> replaced; // the stored address a new upload replaces
        bool uploaded = false;
    };

    void buildUi();
    QWidget *buildGeneralSection();
    QWidget *buildBrandingSection();
    QWidget *buildClosureEntry();
    void _applyCurrentUserContext(const QJsonObject &row);
    void _applyAssociationData(const QJsonObject &row);
    void refresh();
    void applyLayout();
    QCoro::Task<> pickImage(BrandingImage kind);
    QCoro::Task<StoredImage> storeImage(BrandingImage kind, std::optional<PickedImage> picked,
                                        std::optional<QString> stored, QString associationId);
    QCoro::Task<> removeReplaced(BrandingImage kind, StoredImage image, QString associationId);
    QCoro::Task<> _showErrorDialog(QString title, QString message);
    void openDeletionPage();
    core::BackendClient &backend() const;

    core::BackendClient *m_client;

    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    std::optional<QString> m_userFullName;
    std::optional<QString> m_bannerUrl;
    std::optional<QString> m_avatarUrl;
    std::optional<PickedImage> m_banner;
    std::optional<PickedImage> m_logo;
    QString m_type;
    QString m_typeText;
    QString m_duesFrequency = QStringLiteral("monthly");
    QString m_duesFrequencyLabel = QStringLiteral("Monthly");
    QString m_dateFormat = QStringLiteral("DD/MM/YYYY");
    QString m_dateFormatLabel = QStringLiteral("DD/MM/YYYY");
    QString m_timeFormat = QStringLiteral("24h");
    QString m_timeFormatLabel = QStringLiteral("24 hours");
    QString m_timezone = QStringLiteral("UTC");
    QString m_timezoneLabel = QStringLiteral("UTC");
    bool m_openForRegistration = true;

    QStackedWidget *m_body = nullptr;
    QWidget *m_form = nullptr;
    QBoxLayout *m_columns = nullptr;
    QWidget *m_generalHeader = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_saveSpinner = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_website = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_customId = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPlainTextEdit *m_mission = nullptr;
    QPlainTextEdit *m_vision = nullptr;
    QLineEdit *m_facebook = nullptr;
    QLineEdit *m_twitter = nullptr;
    QLineEdit *m_linkedin = nullptr;
    QLineEdit *m_instagram = nullptr;
    QLabel *m_typeIcon = nullptr;
    QLabel *m_typeLabel = nullptr;
    QLabel *m_duesIcon = nullptr;
    QLabel *m_duesLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_timezoneTileLabel = nullptr;
    QCheckBox *m_registration = nullptr;
    QLabel *m_bannerTitle = nullptr;
    QLabel *m_bannerInfo = nullptr;
    QLabel *m_logoTitle = nullptr;
    QLabel *m_logoInfo = nullptr;
    QPushButton *m_deleteButton = nullptr;
};

} // namespace associations
} // namespace kelmar
