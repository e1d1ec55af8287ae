-- Demo data for the central database: the product directory, and a function that makes stations of one standard shape.

CREATE SCHEMA demo;

INSERT INTO pd_products (prodcod, prodtyp, title)
VALUES (92, 1, 'АИ-92'), (95, 1, 'АИ-95'), (98, 1, 'АИ-98'), (51, 1, 'ДТ');

-- In its one shift, pump 1 had АИ-92 and АИ-95, and pump 2 had diesel.
CREATE FUNCTION demo.add_station(number integer, proprietor integer) RETURNS void LANGUAGE sql AS $$
    INSERT INTO sd_ident (id, title, num_num, num_company, num_proprietor, num_exploit, num_owner, id_shop_type,
                          azs_country, azs_city, azs_zip, azs_street, azs_addr)
    VALUES (number, 'Волга', number, proprietor, proprietor, proprietor, proprietor, 1,
            'Россия', 'Торжок', '172002', 'Дальняя ул.', 'Торжок, Дальняя ул., ' || number);
    INSERT INTO uremote.sd_remote_conf VALUES (number, 0, 'azs' || number || '.invalid'), (number, 17, '57.04, 34.96');
    INSERT INTO sj_shifts VALUES (number, 1, '2024-05-06 08:00', '2024-05-06 20:00');
    INSERT INTO pj_trksum VALUES (number, 1, 1, 1, 1, 92, 1), (number, 1, 1, 1, 2, 95, 2), (number, 1, 1, 2, 1, 51, 3);
    INSERT INTO pd_prodprices
    SELECT number, prod, price, '2024-05-06 07:00' FROM (VALUES (92, 51.20), (95, 55.45), (51, 66.10)) p (prod, price);
$$;
