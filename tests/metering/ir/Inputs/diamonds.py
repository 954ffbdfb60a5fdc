"""Writes a module with @wide, a chain of N diamonds (4 N + 2 blocks), and
@narrow, one diamond: each diamond's join runs exactly once after its
head, so the merge folds it into the head's metering where it applies.

Usage: diamonds.py N
"""
import sys


def diamond(name, index, value):
    return [
        f"head{index}:",
        f"  %c{index} = icmp sgt i32 {value}, {index}",
        f"  br i1 %c{index}, label %left{index}, label %right{index}",
        f"left{index}:",
        f"  %l{index} = mul i32 {value}, 3",
        f"  br label %join{index}",
        f"right{index}:",
        f"  %r{index} = sub i32 0, {value}",
        f"  br label %join{index}",
        f"join{index}:",
        f"  %v{index} = phi i32 [ %l{index}, %left{index} ], [ %r{index}, %right{index} ]",
        f"  %w{index} = add i32 %v{index}, 1",
        f"  br label %{name}{index + 1}",
    ]


def function(name, count):
    lines = [f"define i32 @{name}(i32 %x) {{", "entry:", "  br label %head0"]
    value = "%x"
    for index in range(count):
        lines += diamond("head", index, value)
        value = f"%w{index}"
    lines[-1] = f"  br label %end"
    lines += ["end:", f"  ret i32 {value}", "}"]
    return "\n".join(lines)


count = int(sys.argv[1])
print(function("wide", count))
print(function("narrow", 1))
