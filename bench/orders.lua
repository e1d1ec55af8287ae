-- wrk: the partner's new orders and, when a node key is given, the station's completions of them.

local LAG = 100 -- Orders between one's intake and its completion, so that the gateway has taken all its steps by then.

local threads = 0
function setup(thread)
    threads = threads + 1
    thread:set("thread_number", threads)
end

local run, station, node_key
local sent, accepted, first, last = 0, {}, 1, 0

function init(arguments)
    run, station, node_key = arguments[1], arguments[2], arguments[3]
end

function request()
    if node_key ~= "" and last - first >= LAG then
        local id = accepted[first]
        accepted[first], first = nil, first + 1
        return wrk.format("POST", (wrk.path:gsub("/order%?", "/order/cb/complete?")), nil,
            string.format('{"id":"%s","orderid":"%s","proxykey":"%s","vol":"10"}', id, id, node_key))
    end
    sent = sent + 1
    return wrk.format("POST", nil, nil, string.format(
        '{"Id":"%s-%04x-4000-8000-%012x","Status":"OrderCreated","StationExtendedId":"%s","ColumnId":1,' ..
        '"FuelMarka":"a92","PriceFuel":50,"Litre":10,"Sum":500,"ContractId":"default"}', run, thread_number, sent, station))
end

function response(status, headers, body)
    local id = body:match('"Id":"([^"]+)"')
    if id then
        last = last + 1
        accepted[last] = id
    end
end
