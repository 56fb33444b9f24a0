// The blocking jobs behind the sign-in commands. Each makes its own context (or takes one),
// writes its log line and gives its failure as a SigninError.
#pragma once

#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/signin/context.h"

namespace ovrin::signin {

// The page's access token becomes the shared record: ticket, then session, then store.
Result<bool, SigninError> signin_mint_job(const std::string& dir, std::string_view access_token);
Result<bool, SigninError> signin_mint_job(const SigninContext& context,
                                          std::string_view access_token);

// A ticket that the page received becomes the shared record.
Result<bool, SigninError> signin_adopt_job(const std::string& dir, std::string_view ticket);
Result<bool, SigninError> signin_adopt_job(const SigninContext& context, std::string_view ticket);

// Signs out everywhere; gives whether a record existed and was removed.
Result<bool, SigninError> signin_forget_job(const std::string& dir);
Result<bool, SigninError> signin_forget_job(const SigninContext& context);

}  // namespace ovrin::signin
