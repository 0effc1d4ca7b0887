# A multi-record file whose type field is hidden (tests/sql/data/kinds.xfd,
# over the MIXED file): the record-type tables still select by it, but no
# query can name it, qualified or not.

-- case: whole_file_without_the_hidden_field
-- columns: REC_KEY | CUS_NAME | ORD_NOTE
SELECT * FROM KINDS WHERE REC_KEY <= 100
rows:
00020 | Customer 01 | NULL
00040 | NULL | Order 02
00060 | NULL | NULL
00080 | NULL | NULL
00100 | NULL | NULL

-- case: record_type_table_selects_by_the_hidden_field
-- columns: REC_KEY | CUS_NAME
SELECT * FROM KIND_C
rows:
00020 | Customer 01
00120 | Customer 06
00220 | Customer 11

-- case: other_kind_over_the_hidden_field
SELECT REC_KEY FROM KIND_REST WHERE REC_KEY < 200
rows:
00060
00080
00100
00160
00180

-- case: hidden_field_cannot_be_named
SELECT REC_TYPE FROM KIND_C
error: S0022

-- case: hidden_field_cannot_be_named_qualified
SELECT K.REC_KEY FROM KIND_C K WHERE K.REC_TYPE = 'C'
error: S0022

-- case: hidden_field_cannot_be_named_in_the_whole_file
SELECT REC_KEY FROM KINDS WHERE REC_TYPE = 'C'
error: S0022

-- case: hidden_field_conditions_under_aliases_in_a_self_join
SELECT K.REC_KEY, O.ORD_NOTE FROM KIND_C K, KIND_O O WHERE O.REC_KEY = K.REC_KEY + 20
rows:
00020 | Order 02
00120 | Order 07
00220 | Order 12

-- case: hidden_field_condition_on_the_inner_side_of_an_outer_join
SELECT K.REC_KEY, O.ORD_NOTE FROM KIND_C K LEFT OUTER JOIN KIND_O O ON O.REC_KEY = K.REC_KEY + 40
rows:
00020 | NULL
00120 | NULL
00220 | NULL
