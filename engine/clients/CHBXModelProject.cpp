#include "engine/clients/CHBXModelProject.h"

bool CHBXModelProject::ApplyUserDefinedData(const std::string& elementName, long flag) {
    CDispParams params(2);
    params.SetStringArg(0, elementName);
    params.SetLongArg(1, static_cast<std::int32_t>(flag));
    return GetDispatch().CallBoolMethod("ApplyUserDefinedData", &params);
}
