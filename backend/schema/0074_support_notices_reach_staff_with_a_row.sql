-- A staff row whose sign-in account is gone cannot hold an in-app notice: the notice's insert
-- failed on its foreign key and took the customer's ticket, reply or status change down with it.
-- Such a member is still mailed; the notices go to those with an account.
-- (Replacing the functions keeps who may run them.)

create or replace function kelmar.notify_support_staff_of(p_ticket uuid, p_title text,
                                                         p_message text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  s record;
  v_mail boolean := false;
begin
  insert into kelmar.support_staff_mail_marks as m (ticket_id, mailed_at)
  values (p_ticket, now())
  on conflict (ticket_id) do update set mailed_at = excluded.mailed_at
    where m.mailed_at <= now() - interval '10 minutes'
  returning true into v_mail;
  for s in select x.auth_user_id, x.email,
                  exists (select 1 from auth.users u where u.id = x.auth_user_id) as has_row
           from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    if s.has_row then
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_type)
      values (s.auth_user_id, null, 'support_ticket', p_title, p_message,
              '{"source": "support_help_desk"}', 'support');
    end if;
    if coalesce(v_mail, false) then
      perform kelmar.send_support_mail(s.email, p_title, p_message, null);
    end if;
  end loop;
end
$$;

create or replace function kelmar.notify_support_staff(p_title text, p_message text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  s record;
begin
  for s in select x.auth_user_id, x.email,
                  exists (select 1 from auth.users u where u.id = x.auth_user_id) as has_row
           from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    if s.has_row then
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_type)
      values (s.auth_user_id, null, 'support_ticket', p_title, p_message,
              '{"source": "support_help_desk"}', 'support');
    end if;
    perform kelmar.send_support_mail(s.email, p_title, p_message, null);
  end loop;
end
$$;
