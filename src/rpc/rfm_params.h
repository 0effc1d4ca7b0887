// The file-server operations called through Invoke: their parameter lists and
// the client table rfm_methods (the handler column is not used on this side).
#pragma once

#include "rpc/type_codes.h"

extern const OperationEntry rfm_methods[];

extern const ParamDesc A_make_params[];
extern const ParamDesc B_open_params[];
extern const ParamDesc C_close_params[];
extern const ParamDesc D_init_params[];
extern const ParamDesc E_exit_params[];
extern const ParamDesc F_write_params[];
extern const ParamDesc G_rewrite_params[];
extern const ParamDesc H_delete_params[];
extern const ParamDesc I_next_params[];
extern const ParamDesc J_previous_params[];
extern const ParamDesc K_read_params[];
extern const ParamDesc L_start_params[];
extern const ParamDesc M_unlock_params[];
extern const ParamDesc N_sync_params[];
extern const ParamDesc O_remove_params[];
extern const ParamDesc P_rename_params[];
extern const ParamDesc Q_info_params[];
extern const ParamDesc R_begin_params[];
extern const ParamDesc S_commit_params[];
extern const ParamDesc T_rollback_params[];
extern const ParamDesc U_recover_params[];
extern const ParamDesc V_version_params[];
extern const ParamDesc W_login_params[];
extern const ParamDesc X_fetch_params[];
