#include "common/proxy/CentralConnection.h"

#include "common/exceptions.h"

namespace tvgate::data {

CentralConnection::CentralConnection(const common::db::PGConnection_Params& params) {
    try {
        db_.db_init(params);
    } catch (const common::except::Exception&) {
        // The pool has logged the reason, and the status is still 0.
    }
    common::except::require(db_.status() != 0, 500, "Ошибка подключения к БД ЗТР");
}

}  // namespace tvgate::data
