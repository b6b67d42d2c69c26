// The automation center's state for the page: the bundle, loading and saving, the last error
// and success texts. One lives for the process; it drops its bundle when the user signs out and
// loads again at the next opening.
#pragma once

#include "core/providers/notifier.h"
#include "features/automation/models/automation_rule_catalog.h"
#include "features/automation/services/automation_center_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelmar::automation {

class AutomationCenterController : public core::Notifier {
    Q_OBJECT
public:
    explicit AutomationCenterController(std::shared_ptr<AutomationCenterService> service,
                                        QObject *parent = nullptr);

    const std::optional<AutomationCenterBundle> &bundle() const { return m_bundle; }
    bool isLoading() const { return m_isLoading; }
    // A load of the current session is on its way (a cleared controller shows loading until
    // the next opening starts one).
    bool isLoadRunning() const { return m_loadsRunning > 0; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &successMessage() const { return m_successMessage; }

    QCoro::Task<> load();
    QCoro::Task<> refresh() { return load(); }
    QCoro::Task<> updateRule(AutomationRule rule);
    std::optional<AutomationRuleDefinition> definitionFor(const QString &ruleCode) const;

    // Back to the state of a new controller without a load (sign-out).
    void clear();

private:
    std::shared_ptr<AutomationCenterService> m_service;
    std::optional<AutomationCenterBundle> m_bundle;
    bool m_isLoading = true;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
    // Counts sign-outs, so a load or save begun before one never fills the cleared state.
    quint64 m_session = 0;
    int m_loadsRunning = 0;
    quint64 m_saves = 0; // rules saved into the bundle, so far
};

} // namespace kelmar::automation
