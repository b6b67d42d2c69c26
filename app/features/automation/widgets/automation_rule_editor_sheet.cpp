/*
 * Builds a form from a rule and its definition, and reads the form back into a rule when the save
 * button is pressed. The constructor copies both inputs, lays out the channel chips, the cooldown
 * field and a line edit per definition field, and keeps pointers to them. Chip clicks change
 * `_selectedChannels`, which syncChips mirrors onto the buttons, while typed texts stay in the
 * line edits until _buildRule parses them. `m_rule` keeps the values the sheet was opened with, so
 * it can supply the cooldown when the typed one is unusable.
 */
#include "features/automation/widgets/automation_rule_editor_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/automation/widgets/automation_presentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kelmar::automation {

namespace {

QLabel *label(const QString &text, const char *name, bool bold = false, bool muted = false) {
    return automationLabel(text, QLatin1String(name), 0, bold, muted);
}

// Shared by the thresholds and the cooldown. Empty text fails the pattern, and a digit string
// outside 64 bits passes it but fails the conversion, so both give none.
std::optional<qint64> readWhole(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

// Tries the strictest reading first: "12" is kept as the integer 12, "2.0" becomes the integer 2,
// "2.5" stays a decimal, and "abc" or an empty text gives `fallback`.
QJsonValue AutomationRuleEditorSheet::readThreshold(const QString &raw, int fallback) {
    const QString text = raw.trimmed();
    if (const auto whole = readWhole(text))
        return QJsonValue(*whole);
    // The decimal pattern below matches plain digits too, so without this check an oversized whole
    // number would be saved as a rounded double.
    static const QRegularExpression digitsOnly(QStringLiteral("^[+-]?[0-9]+$"));
    if (digitsOnly.match(text).hasMatch())
        return fallback; // a whole number beyond 64 bits
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        const double d = text.toDouble(&ok);
        // "1e999" has the right form but is too large for a double, so it ends at the fallback.
        if (ok && std::isfinite(d)) {
            // Below 9.0e15 a double holds whole numbers exactly, so the cast can neither overflow
            // nor lose digits: "1e3" is stored as the integer 1000, while "1e16" stays a double.
            if (d == std::trunc(d) && std::abs(d) < 9.0e15)
                return QJsonValue(qint64(d));
            return d;
        }
    }
    return fallback;
}

// `_selectedChannels` is copied from `m_rule`, because the parameter has been moved from by then.
// `m_rule` must therefore stay declared before it in the class.
AutomationRuleEditorSheet::AutomationRuleEditorSheet(AutomationRule rule,
                                                     AutomationRuleDefinition definition,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(rule))
    , m_definition(std::move(definition))
    , _selectedChannels(m_rule.channels) {
    setObjectName(QStringLiteral("AutomationRuleEditorSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 24);
    v->setSpacing(10);
    scroll->setWidget(content);

    auto *title = label(m_rule.name, "automationEditorTitle", true);
    title->setStyleSheet(QStringLiteral("font-weight:600;font-size:18px;"));
    v->addWidget(title);
    v->addWidget(label(m_rule.description, "automationEditorDescription", false, true));

    v->addWidget(
        label(QStringLiteral("Delivery channels"), "automationEditorChannelsHeading", true));
    auto *chips = new QHBoxLayout;
    const core::AppPalette &palette = core::AppTheme::current().palette();
    for (AutomationChannel c : {AutomationChannel::inApp, AutomationChannel::email,
                                AutomationChannel::sms, AutomationChannel::push}) {
        auto *chip = new QPushButton(channelLabel(c));
        chip->setObjectName(QStringLiteral("automationChannelChip_") + channelKey(c));
        chip->setCheckable(true);
        chip->setProperty("variant", QStringLiteral("chip"));
        chip->setIcon(core::MaterialIcons::checkableIcon(
            channelIcon(c), palette.outlinedButtonText,
            core::readableInk(palette.primary, palette.surface)));
        // The click has already flipped the button; toggle then updates the list and sets the
        // button from it. `clicked` is used because setChecked does not emit it, so syncChips
        // cannot trigger another toggle.
        connect(chip, &QPushButton::clicked, this, [this, c] { toggle(c); });
        m_chips.insert(c, chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    v->addLayout(chips);
    // The chips start unchecked; this shows the rule's stored channels.
    syncChips();

    // Appends label, field and hint in that order and returns the field for later reading. The
    // input method hint does not validate, so any text can still reach _buildRule.
    const auto addField = [&](const QString &fieldLabel, const QString &hint, const QString &text,
                              const QString &name) {
        v->addWidget(label(fieldLabel, "automationEditorFieldLabel", true));
        auto *edit = new QLineEdit(text);
        edit->setObjectName(name);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        v->addWidget(edit);
        v->addWidget(label(hint, "automationEditorFieldHint", false, true));
        return edit;
    };
    _cooldownController = addField(QStringLiteral("Cooldown (minutes)"),
                                   QStringLiteral("Prevents duplicate alerts in a short period."),
                                   QString::number(m_rule.cooldownMinutes),
                                   QStringLiteral("automationCooldownField"));
    for (const AutomationRuleFieldSpec &field : m_definition.fields) {
        const QJsonValue stored = m_rule.config.value(field.key);
        QString text;
        // A missing key shows the field's default. For numbers, toInteger gives 0 when the value
        // is not whole, so 2.5 fails the comparison and is written with up to 15 significant
        // digits, while 3.0 is written as "3".
        if (stored.isUndefined())
            text = QString::number(field.defaultValue);
        else if (stored.isDouble())
            text = stored.toDouble() == double(stored.toInteger())
                       ? QString::number(stored.toInteger())
                       : QString::number(stored.toDouble(), 'g', 15);
        else
            text = stored.toVariant().toString();
        const QString hint =
            field.helpText + (field.unit ? QStringLiteral(" (") + *field.unit + u')' : QString());
        // Stored under the same key with which _buildRule looks the field up again.
        _configControllers.insert(
            field.key,
            addField(field.label, hint, text, QStringLiteral("automationField_") + field.key));
    }

    auto *save = new QPushButton(core::MaterialIcons::icon(QStringLiteral("save"), Qt::white),
                                 QStringLiteral("Save automation rule"));
    save->setObjectName(QStringLiteral("automationEditorSave"));
    save->setProperty("filled", true);
    // The navigator is looked up at the click; without one nothing happens and the entries remain.
    connect(save, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *navigator = core::AppNavigator::of(this))
            navigator->pop(QVariant::fromValue(_buildRule()));
    });
    v->addSpacing(8);
    v->addWidget(save);
    v->addStretch(1);
}

// Switching a channel off and on again moves it to the end of the list, so the order of the
// channels can change.
void AutomationRuleEditorSheet::toggle(AutomationChannel channel) {
    if (_selectedChannels.contains(channel))
        _selectedChannels.removeAll(channel);
    else
        _selectedChannels.append(channel);
    syncChips();
}

void AutomationRuleEditorSheet::syncChips() {
    for (auto it = m_chips.begin(); it != m_chips.end(); ++it)
        it.value()->setChecked(_selectedChannels.contains(it.key()));
}

// Unreadable input is handled in two ways: a threshold falls back to its field's default, the
// cooldown to the value the rule already had.
AutomationRule AutomationRuleEditorSheet::_buildRule() const {
    QJsonObject config;
    // The lookup is dereferenced unchecked; this relies on the constructor having made a line edit
    // for each field of the same definition.
    for (const AutomationRuleFieldSpec &field : m_definition.fields)
        config.insert(field.key, readThreshold(_configControllers.value(field.key)->text(),
                                               field.defaultValue));
    // The value must also fit an int: 3000000000 is a readable whole number, yet the rule's former
    // cooldown is kept instead of a truncated one.
    const std::optional<qint64> cooldown = readWhole(_cooldownController->text().trimmed());
    const int minutes = cooldown && *cooldown >= std::numeric_limits<int>::min() &&
                                *cooldown <= std::numeric_limits<int>::max()
                            ? int(*cooldown)
                            : m_rule.cooldownMinutes;
    // With no chip checked the rule is returned with the in-app channel, so its channel list is
    // not left empty.
    const AutomationChannels channels = _selectedChannels.isEmpty()
                                            ? AutomationChannels{AutomationChannel::inApp}
                                            : _selectedChannels;
    return m_rule.copyWith({.channels = channels, .cooldownMinutes = minutes, .config = config});
}

} // namespace kelmar::automation
