; Starts itself again and again: each copy keeps 1 KB of memory and runs SELF.COM; the exit
; code is the number of copies that started one more (a copy that cannot start one ends 0).
org 100h
  mov sp, stack_top
  mov ah, 4Ah
  mov bx, 40h
  int 21h
  mov [block + 4], cs
  mov [block + 8], cs
  mov [block + 12], cs
  mov ax, 4B00h
  mov dx, name
  mov bx, block
  int 21h
  jc cannot
  mov ah, 4Dh
  int 21h
  inc al
  mov ah, 4Ch
  int 21h
cannot:
  mov ax, 4C00h
  int 21h
name db "SELF.COM", 0
tail db 0, 13
fcb times 16 db 0
block dw 0
      dw tail, 0
      dw fcb, 0
      dw fcb, 0
times 200 db 0
stack_top:
