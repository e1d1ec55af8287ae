#include "common/proxy/DataJobber.h"

namespace tvgate::jobs {

DataJobber::DataJobber() = default;

}  // namespace tvgate::jobs
