#include "GoodsImage.h"

#include "common/proxy/CentralConnection.h"
#include "common/proxy/connection_profile.h"
#include "common/text.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

constexpr Route kRoute{"/GoodsImage", "Принят запрос на получение изображения товара"};

constexpr auto kCentralImage = R"(
    SELECT encode(i.imgfield, 'base64') FROM udict.gd_list_img i WHERE i.id_list = $1 AND i.imgfield IS NOT NULL)";

/// The first character of a Base64 text stands for the first six bits of the file's signature.
const char* content_type_of(const std::string& image) {
    switch (image.front()) {
        case '/':
            return "image/jpeg";
        case 'i':
            return "image/png";
        case 'R':
            return "image/gif";
        case 'U':
            return "image/webp";
        case 'J':
            return "application/pdf";
        default:
            throw Refusal("Получены данные не поддерживаемого формата", 404);
    }
}

/// Never empty: refuses with 404 when there is no picture.
std::string select_image(data::DataControlInterface& db, const data::Query& query, const char* no_row_set) {
    std::string image;
    long length = 0;
    int result_status = 0;
    try {
        require(db.getImageB64Data(query, image, length, result_status) >= 0, 500, no_row_set);
    } catch (const common::except::Exception& failure) {
        throw Refusal(failure.what(), 500);
    }
    require(!image.empty(), 404, "Отсутствуют данные");
    return image;
}

Json goods_status(Call& call, const kit::ApiConfig& config, int goods_id) {
    Json question{{"goodsId", std::to_string(goods_id)}};
    set_unless_empty(question, "company_uid", _json_str_value(config.key_block(), "CompanyId"));
    auto status = query_json(call.db, {"SELECT tvon._goods_Id_StatusInfo($1::json)", question});
    require(status.found(), 404, "Двнные по товару не найдены");
    call.log.debug("Текущий статус товара DATA: [ {} ]{}", status.value, call.tag());
    if (const auto& error = find(status.value, "error"); error.is_object()) {
        throw Refusal(_json_str_value(error, "description", "Ошибка получения данных о товаре"),
                      common::except::failure_status(_json_int_value(error, "code", 500)));
    }
    return std::move(status.value);
}

bool needs_refresh(const Call& call, const Json& status, bool forced) {
    const bool stale = _json_bool_value(status, "need_update", forced);
    call.log.debug("Изменение состояние запроса к ЗТР [{} -> {} ]{}", forced ? "TRUE" : "FALSE",
                   stale ? "TRUE" : "FALSE", call.tag());
    return forced || stale;
}

/// Empty after a failure, which is only logged: an old picture is better than none.
std::string central_image(const Call& call, const kit::ApiConfig& config, int goods_id) {
    const auto log_step = [&](const char* text) {
        call.log.info("{} {} из удаленного источника ( БД ЗТР ){}", text, goods_id, call.tag());
    };
    try {
        log_step("Запрос изображения для товара с артикулом");
        const auto folder = data::profiles_folder(call.plugin.server().get_dbProfilesPath());
        data::CentralConnection central(central_profile(folder, _json_str_value(config.params(), "ztr_profile")));
        log_step("Выполнение SQL-Запроса на получение изображения для товара с артикулом");
        auto image = select_image(central.db(), {kCentralImage, goods_id}, "Ошибка выполнения запроса к БД ЗТР");
        log_step("Получены данные изображения для товара с артикулом");
        return image;
    } catch (const Refusal& failure) {
        call.log.error("{}{}", failure.what(), call.tag());
        return "";
    }
}

std::string stored_image(Call& call, int goods_id) {
    call.log.info("Запрос на полуение сохраненного в БД изображения для товара с артикулом {}{}", goods_id, call.tag());
    const Json question{
        {"apikey", call.apikey}, {"appName", call.plugin.apiName()}, {"goodsId", std::to_string(goods_id)}};
    return select_image(call.db, {"SELECT _goods_b64image($1::json)", question}, "Ошибка выполнения запроса к БД");
}

/// A failure is only logged: the picture is served all the same.
void store_image(Call& call, int goods_id, const std::string& good_uid, const std::string& image) {
    call.log.info("Cохранение полученного из ЗТР изображения для товара с артикулом {}{}", goods_id, call.tag());
    try {
        const auto stored = query_json(call.db, {"SELECT _set_b64image_good_uid($1, $2)", good_uid, image});
        require(stored.found(), 404, "Двнные по состоянию выполнения запроса");
        call.log.debug("Текущий статус обновления изображения : [ {} ]{}", stored.value, call.tag());
    } catch (const Refusal& failure) {
        call.log.error("{}{}", failure.what(), call.tag());
    }
}

}  // namespace

void GoodsImage::get_GoodsImage() {
    handle(kRoute, [](Call& call) {
        const auto goods_id = common::_str::leading_int(call.query("goodsId"));
        const bool forced = common::_str::str2bool(call.query("force"));
        if (forced) {
            call.log.debug("Установлен аттрибут принудительного получения изображения товара{}", call.tag());
        }
        call.require_apikey();
        require(goods_id.has_value(), 400, "Ошибка в параметпах запроса");
        const auto config = call.authorise("Не верное указание приложения");
        const auto status = goods_status(call, config, *goods_id);

        auto image = needs_refresh(call, status, forced) ? central_image(call, config, *goods_id) : "";
        call.db.require_connection(call.log);
        if (image.empty()) {
            image = stored_image(call, *goods_id);
        } else {
            store_image(call, *goods_id, _json_str_value(status, "good_uid"), image);
        }

        call.response().content_type = content_type_of(image);
        call.log.info("Ответ на запрос получения изображения товара: '{}' [HTTP/200]{}", *goods_id, call.tag());
        call.answer(200, std::move(image));
    });
}

}  // namespace tvgate::plug::nvgoods
