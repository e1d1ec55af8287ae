-- A company's shop: two groups and three articles. The coffee has a picture, of one pixel. Returns the ids by name.
CREATE FUNCTION demo.add_goods(node_root text) RETURNS json LANGUAGE plpgsql AS $$
DECLARE
    drinks integer;
    car integer;
    coffee integer;
    water integer;
    washer integer;
BEGIN
    INSERT INTO udict.gd_groups (rootpath, title) VALUES (node_root, 'Напитки') RETURNING id INTO drinks;
    INSERT INTO udict.gd_groups (rootpath, title) VALUES (node_root, 'Автотовары') RETURNING id INTO car;
    INSERT INTO udict.gd_list (rootpath, id_group, title) VALUES (node_root, drinks, 'Кофе') RETURNING id INTO coffee;
    INSERT INTO udict.gd_list_img VALUES (coffee, decode(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'));
    INSERT INTO udict.gd_list (rootpath, id_group, title, ean)
    VALUES (node_root, drinks, 'Вода 0,5 л', '{2000000000015,2000000000022}') RETURNING id INTO water;
    INSERT INTO udict.gd_list (rootpath, id_group, title, paycodes)
    VALUES (node_root, car, 'Стеклоомыватель', '{7}') RETURNING id INTO washer;
    RETURN json_build_object('drinks', drinks::text, 'car', car::text,
                             'coffee', coffee::text, 'water', water::text, 'washer', washer::text);
END $$;
