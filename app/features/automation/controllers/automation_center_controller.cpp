#include "features/automation/controllers/automation_center_controller.h"

#include "core/services/service_support.h"

#include <QPointer>

#include <algorithm>
#include <coroutine>

namespace kelmar::automation {

namespace {

void sortRules(QList<AutomationRule> &rules) {
    std::stable_sort(rules.begin(), rules.end(),
                     [](const AutomationRule &a, const AutomationRule &b) {
                         const QString ka = categoryKey(a.category), kb = categoryKey(b.category);
                         if (ka != kb)
                             return ka < kb;
                         return a.name < b.name;
                     });
}

} // namespace

AutomationCenterController::AutomationCenterController(
    std::shared_ptr<AutomationCenterService> service, QObject *parent)
    : core::Notifier(parent)
    , m_service(std::move(service)) {}

QCoro::Task<> AutomationCenterController::load() {
    QPointer<AutomationCenterController> self(this);
    const std::shared_ptr<AutomationCenterService> service = m_service;
    const quint64 session = m_session;
    const quint64 saves = m_saves;
    m_isLoading = true;
    ++m_loadsRunning;
    m_errorMessage.reset();
    notifyListeners();
    std::optional<AutomationCenterBundle> loaded;
    std::optional<QString> error;
    try {
        loaded = co_await service->fetchBundle();
    } catch (...) {
        error = service_support::failureText(std::current_exception());
    }
    if (!self || self->m_session != session)
        co_return;
    --m_loadsRunning;
    // A read that began before a rule was saved holds the rule as it was: the bundle held now
    // has the saved one, and the change the save sends brings a reload of its own.
    if (loaded && (m_saves == saves || !m_bundle))
        m_bundle = std::move(loaded);
    else
        m_errorMessage = error;
    m_isLoading = false;
    notifyListeners();
}

QCoro::Task<> AutomationCenterController::updateRule(AutomationRule rule) {
    if (!m_bundle)
        co_return;
    QPointer<AutomationCenterController> self(this);
    const std::shared_ptr<AutomationCenterService> service = m_service;
    const quint64 session = m_session;
    m_isSaving = true;
    m_successMessage.reset();
    notifyListeners();
    std::optional<AutomationRule> saved;
    std::optional<QString> error;
    try {
        saved = co_await service->updateRule(rule);
    } catch (...) {
        error = service_support::failureText(std::current_exception());
    }
    if (!self || self->m_session != session)
        co_return;
    // The saved rule goes into the bundle held now, which a reload may have replaced meanwhile.
    if (saved && m_bundle) {
        AutomationCenterBundle next = *m_bundle;
        for (AutomationRule &r : next.rules)
            if (r.id == saved->id)
                r = *saved;
        sortRules(next.rules);
        m_bundle = std::move(next);
        ++m_saves;
        m_successMessage = saved->name + QStringLiteral(" updated.");
    } else if (!saved) {
        m_errorMessage = error;
    }
    m_isSaving = false;
    notifyListeners();
}

std::optional<AutomationRuleDefinition>
AutomationCenterController::definitionFor(const QString &ruleCode) const {
    return AutomationRuleCatalog::byCode(ruleCode);
}

void AutomationCenterController::clear() {
    ++m_session;
    m_loadsRunning = 0; // what is still on its way belongs to the session gone
    m_bundle.reset();
    m_isLoading = true;
    m_isSaving = false;
    m_errorMessage.reset();
    m_successMessage.reset();
    notifyListeners();
}

} // namespace kelmar::automation
