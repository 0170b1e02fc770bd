# The vtable of Microsoft's type_info class, which the fixture's type descriptors point to. Only its address
# is used (nothing calls through it), so two empty slots stand for it.
    .data
    .globl "??_7type_info@@6B@"
    .balign 4
"??_7type_info@@6B@":
    .long 0
    .long 0

# Microsoft-compiled code that uses floating point references this marker of the Microsoft run time.
    .globl __fltused
__fltused:
    .long 0
