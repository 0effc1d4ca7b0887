// Parameter lists of the file-server operations and the client table.
#include "rpc/rfm_params.h"

// Most lists here open with the same three outs: a long, a short and a long. Only D_init, E_exit
// and V_version do not. A_make then takes five string ins and a Principal in, which travels as a
// length followed by its bytes.
const ParamDesc A_make_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Two short ins lie between the two string ins.
const ParamDesc B_open_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The three outs and one long in. M_unlock, N_sync, S_commit and U_recover are laid out
// identically, so only the name in rfm_methods tells them apart.
const ParamDesc C_close_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The only parameter is a Principal in both directions, with no leading outs.
const ParamDesc D_init_params[] = {
    {&TCD_Principal, nullptr, PARAM_INOUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Just one long out: no status triple and no inputs.
const ParamDesc E_exit_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A long in, a Principal in, a long in and a boolean in. G_rewrite_params is identical.
const ParamDesc F_write_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_boolean, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc G_rewrite_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_boolean, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// One long in and then a Principal in.
const ParamDesc H_delete_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A Principal out sits between long inputs. J_previous_params is identical.
const ParamDesc I_next_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc J_previous_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The same as I_next except that the Principal is INOUT, so it is sent as well as received.
const ParamDesc K_read_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_INOUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// F_write's opening rows, but with two long ins after the Principal and a short in where F_write
// has a boolean.
const ParamDesc L_start_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc M_unlock_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc N_sync_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// One string in. P_rename takes two.
const ParamDesc O_remove_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc P_rename_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The Principal out comes after two long ins and before a final long in.
const ParamDesc Q_info_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// No inputs, only the three outs. T_rollback_params is identical.
const ParamDesc R_begin_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc S_commit_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc T_rollback_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc U_recover_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A single string out, without the leading three outs.
const ParamDesc V_version_params[] = {
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A string in followed by a Principal in.
const ParamDesc W_login_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Brindle's batched read (announced in its version text): handle, used,
// direction, count, byte budget, record size, then the records out.
const ParamDesc X_fetch_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Each row is {name, nullptr, params}. Rows run from A_make to X_fetch in letter order, one for
// each list above, and the all-null row ends the table. Add a new operation's row before that
// terminator, pointing at its own params list.
const OperationEntry rfm_methods[] = {
    {"A_make", nullptr, A_make_params},
    {"B_open", nullptr, B_open_params},
    {"C_close", nullptr, C_close_params},
    {"D_init", nullptr, D_init_params},
    {"E_exit", nullptr, E_exit_params},
    {"F_write", nullptr, F_write_params},
    {"G_rewrite", nullptr, G_rewrite_params},
    {"H_delete", nullptr, H_delete_params},
    {"I_next", nullptr, I_next_params},
    {"J_previous", nullptr, J_previous_params},
    {"K_read", nullptr, K_read_params},
    {"L_start", nullptr, L_start_params},
    {"M_unlock", nullptr, M_unlock_params},
    {"N_sync", nullptr, N_sync_params},
    {"O_remove", nullptr, O_remove_params},
    {"P_rename", nullptr, P_rename_params},
    {"Q_info", nullptr, Q_info_params},
    {"R_begin", nullptr, R_begin_params},
    {"S_commit", nullptr, S_commit_params},
    {"T_rollback", nullptr, T_rollback_params},
    {"U_recover", nullptr, U_recover_params},
    {"V_version", nullptr, V_version_params},
    {"W_login", nullptr, W_login_params},
    {"X_fetch", nullptr, X_fetch_params},
    {nullptr, nullptr, nullptr},
};
