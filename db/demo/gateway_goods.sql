-- The product on which a contract's goods orders are booked; its marker is "goods".
CREATE FUNCTION demo.add_goods_product(contract uuid) RETURNS void LANGUAGE sql AS $$
    INSERT INTO products (company_uid, prodcod, prodtyp, title)
    SELECT company_uid, 1000, 2, 'Товары магазина' FROM contracts WHERE uid = contract
    ON CONFLICT DO NOTHING;
    INSERT INTO prodmaps (prod_uid, id_tvon, prodmap)
    SELECT tvon.product_at(company_uid, 1000), id_tvon, 'goods' FROM contracts WHERE uid = contract
    ON CONFLICT DO NOTHING;
$$;
