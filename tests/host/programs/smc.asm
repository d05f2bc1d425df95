; Copies a loop that rewrites an instruction of its own block to 2000:0FF8, where the block
; crosses into the next page, and runs it forever.
org 100h
  mov ax, 2000h
  mov es, ax
  mov di, 0FF8h
  mov si, code
  mov cx, codeend-code
  rep movsb
  jmp 2000h:0FF8h
code:
  mov byte [es:1002h], 90h
  inc word [es:1000h]
  jmp short code - code + 0FF8h - ($+2 - code + 0FF8h) + 0FF8h
codeend:
