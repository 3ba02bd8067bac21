#pragma once
// The class descriptions start-up builds before any file is read, so that every
// resource type and every value type a file may name is found by name: the value
// and resource types in start-up's order, then every container type.
void DescribeStartupTypes();
