#pragma once

#include "Call.h"

/// The application's requests about a goods order. The station is asked before the answer; what it said is recorded
/// after the answer.
namespace tvgate::plug::nvgoods {

/// Registers an order and has the station reserve its goods.
class StationGoodsOrderCreate : public Handler {
public:
    explicit StationGoodsOrderCreate(kit::PluginRoot& root) : Handler(root) {
        map("POST", "", &StationGoodsOrderCreate::create_GoodsOrder);
    }

private:
    void create_GoodsOrder();
};

/// Has the station hand reserved goods out.
class StationGoodsOrderConfirm : public Handler {
public:
    explicit StationGoodsOrderConfirm(kit::PluginRoot& root) : Handler(root) {
        map("POST", "", &StationGoodsOrderConfirm::confirm_GoodsOrder);
    }

private:
    void confirm_GoodsOrder();
};

/// Has the station release a reservation.
class StationGoodsOrderCancel : public Handler {
public:
    explicit StationGoodsOrderCancel(kit::PluginRoot& root) : Handler(root) {
        map("POST", "", &StationGoodsOrderCancel::cancel_GoodsOrder);
    }

private:
    void cancel_GoodsOrder();
};

/// Asks the station how an order stands, and records nothing.
class StationGoodsOrderStatus : public Handler {
public:
    explicit StationGoodsOrderStatus(kit::PluginRoot& root) : Handler(root) {
        map(web::any_method, "", &StationGoodsOrderStatus::status_GoodsOrder);
    }

private:
    void status_GoodsOrder();
};

/// Only acknowledged: goods are returned at the station, which then calls back.
class StationGoodsOrderReturn : public Handler {
public:
    explicit StationGoodsOrderReturn(kit::PluginRoot& root) : Handler(root) {
        map("POST", "", &StationGoodsOrderReturn::return_GoodsOrder);
    }

private:
    void return_GoodsOrder();
};

}  // namespace tvgate::plug::nvgoods
