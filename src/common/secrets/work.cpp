#include "common/secrets/work.h"

#include "common/secrets/hooks.h"

namespace common::secrets {
namespace internal {

constinit thread_local Work work;

namespace {

/// The work that masking a text may cost: some times what its readings, their search and their marks cost in the
/// worst case, which no text reaches that is not built to slow the mask down.
constexpr std::size_t kBudgetPerByte = 256;
constexpr std::size_t kBudgetMargin = std::size_t{64} << 10U;
#ifdef TVGATE_MASK_HOOKS
thread_local std::size_t budget_per_byte = kBudgetPerByte;
thread_local std::size_t budget_margin = kBudgetMargin;
#else
constexpr std::size_t budget_per_byte = kBudgetPerByte;
constexpr std::size_t budget_margin = kBudgetMargin;
#endif

}  // namespace

std::size_t budget_of(std::string_view text) {
    const auto most = std::numeric_limits<std::size_t>::max();
    return text.size() < (most - budget_margin) / budget_per_byte ? budget_margin + budget_per_byte * text.size()
                                                                  : most;
}

}  // namespace internal

#ifdef TVGATE_MASK_HOOKS
std::size_t detail::work_done() {
    return internal::work.examined;
}

void detail::set_budget_per_byte(std::size_t per_byte) {
    internal::budget_per_byte = per_byte == 0 ? internal::kBudgetPerByte : per_byte;
    internal::budget_margin = per_byte == 0 ? internal::kBudgetMargin : 0;
}

#endif

}  // namespace common::secrets
