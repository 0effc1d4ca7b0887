# A column that redefines bytes of the primary key is part of that key for
# UPDATE: changing it is refused as a change of the key (a rewrite with the
# changed bytes would replace the record that has the new key), while setting
# it to the value it has is allowed.

-- case: redefined_key_bytes_cannot_change
UPDATE KEYSPLIT SET KEY_TAIL = '40' WHERE REC_KEY = 20
error: 23000

-- case: both_records_are_untouched
SELECT REC_KEY, KEY_TAIL, REC_TYPE FROM KEYSPLIT WHERE REC_KEY IN (20, 40)
rows:
00020 | 20 | C
00040 | 40 | O

-- case: redefined_key_bytes_set_to_their_value
UPDATE KEYSPLIT SET KEY_TAIL = '20', REC_TYPE = 'C' WHERE REC_KEY = 20
rows:
