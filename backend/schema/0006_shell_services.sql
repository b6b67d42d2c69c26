-- Shell services: the activity log, in-app notifications, and the parts of the conversations,
-- messages and member invoices tables that the shell's counters and badge read. The features
-- that own the last three extend them with their own columns, policies and triggers.
--
-- Pause and inactivity: users of an association that is paused or inactive write nothing from
-- their own sessions; the lifecycle server functions act as the service role and are not
-- affected. Reads stay as they are, since the first-screen resolution, the status guard and the
-- recovery screens read them. The rule is one restrictive policy per written command, added by
-- kelmar.restrict_writes_to_open_associations, so every table states it the same way.

-- Reusable pieces --------------------------------------------------------------------------------

-- Whether the caller may write at all: platform staff always; a user of an association only
-- while it is open; a caller without an association (between sign-up and joining, or no users
-- row) is limited by each table's own policies.
create or replace function kelmar.caller_can_write() returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_staff()
         or coalesce((select u.association_id is null or kelmar.association_open(u.association_id)
                      from public.users u where u.id = auth.uid()), true)
$$;

-- Whether user `u` belongs to association `a` (for policies that check a row's other party,
-- whose users row the caller may not be able to read).
create or replace function kelmar.user_in_association(u uuid, a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.users x where x.id = u and x.association_id = a)
$$;

-- Whether `u` is the login id of an active platform staff member.
create or replace function kelmar.is_staff_user(u uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.super_admins s
                 where s.auth_user_id = u and s.is_active
                   and lower(btrim(coalesce(s.status, 'active'))) = 'active')
$$;

-- Adds restrictive policies so that insert, update and delete on `p_table` pass only when
-- kelmar.caller_can_write() holds, whatever the table's permissive policies admit.
create or replace function kelmar.restrict_writes_to_open_associations(p_table regclass)
returns void
language plpgsql set search_path = '' as $$
declare
  v_name text;
begin
  select c.relname into v_name from pg_catalog.pg_class c where c.oid = p_table;
  execute format('drop policy if exists %I on %s', v_name || '_open_insert', p_table);
  execute format('drop policy if exists %I on %s', v_name || '_open_update', p_table);
  execute format('drop policy if exists %I on %s', v_name || '_open_delete', p_table);
  execute format('create policy %I on %s as restrictive for insert to anon, authenticated '
                 'with check (kelmar.caller_can_write())', v_name || '_open_insert', p_table);
  execute format('create policy %I on %s as restrictive for update to anon, authenticated '
                 'using (kelmar.caller_can_write()) with check (kelmar.caller_can_write())',
                 v_name || '_open_update', p_table);
  execute format('create policy %I on %s as restrictive for delete to anon, authenticated '
                 'using (kelmar.caller_can_write())', v_name || '_open_delete', p_table);
end
$$;

revoke execute on function kelmar.restrict_writes_to_open_associations(regclass) from public;
revoke execute on function kelmar.caller_can_write(), kelmar.user_in_association(uuid, uuid),
  kelmar.is_staff_user(uuid) from public;
grant execute on function kelmar.caller_can_write(), kelmar.user_in_association(uuid, uuid),
  kelmar.is_staff_user(uuid) to anon, authenticated, service_role;

-- The identity tables' own writes follow the same rule.
select kelmar.restrict_writes_to_open_associations('public.associations');
select kelmar.restrict_writes_to_open_associations('public.users');

-- Activity log -----------------------------------------------------------------------------------

create table public.activity_logs (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  user_id uuid,
  user_name text not null,
  user_avatar text,
  action text not null,
  entity_type text not null,
  entity_id text,
  entity_name text,
  description text not null,
  metadata jsonb not null default '{}',
  icon_type text not null,
  severity text not null default 'info',
  created_at timestamptz not null default now(),
  constraint activity_logs_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint activity_logs_user_id_fkey foreign key (user_id)
    references public.users (id) on delete set null
);
create index activity_logs_association_created_idx
  on public.activity_logs (association_id, created_at desc);
create index activity_logs_user_created_idx on public.activity_logs (user_id, created_at desc);
create index activity_logs_association_entity_idx
  on public.activity_logs (association_id, entity_type);

create policy activity_logs_select_association on public.activity_logs for select
  to authenticated using (kelmar.is_member_of(association_id));
create policy activity_logs_select_staff on public.activity_logs for select
  to authenticated using ((select kelmar.is_staff()));
-- Entries are written in the caller's own name, for the caller's own association.
create policy activity_logs_insert_own on public.activity_logs for insert
  to authenticated
  with check (user_id = (select auth.uid()) and kelmar.is_member_of(association_id));

-- The log is append-only for clients; rows go with their association.
revoke all on public.activity_logs from anon;
revoke update, delete on public.activity_logs from authenticated;
select kelmar.restrict_writes_to_open_associations('public.activity_logs');

-- Notifications ----------------------------------------------------------------------------------

-- The recipient is a login id: an association user's, or a staff member's (`auth_user_id`, who
-- has no users row), so the key points at the login account.
create table public.notifications (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  association_id uuid,
  type text not null,
  title text not null,
  message text not null,
  data jsonb not null default '{}',
  action_url text,
  action_type text,
  is_read boolean not null default false,
  created_at timestamptz default now(),
  constraint notifications_user_id_fkey foreign key (user_id)
    references auth.users (id) on delete cascade,
  constraint notifications_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade
);
create index notifications_user_created_idx on public.notifications (user_id, created_at desc);
create index notifications_user_unread_idx on public.notifications (user_id) where not is_read;

create policy notifications_select_own on public.notifications for select
  to authenticated using (user_id = (select auth.uid()));
create policy notifications_select_staff on public.notifications for select
  to authenticated using ((select kelmar.is_staff()));
create policy notifications_update_own on public.notifications for update
  to authenticated using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()));
create policy notifications_delete_own on public.notifications for delete
  to authenticated using (user_id = (select auth.uid()));
-- A notice for oneself, or for a user of one's own association (stamped with it); a notice to
-- an active staff member carries no association; staff may notify anyone.
create policy notifications_insert_self on public.notifications for insert
  to authenticated
  with check (user_id = (select auth.uid())
              and (association_id is null or kelmar.is_member_of(association_id)));
create policy notifications_insert_association on public.notifications for insert
  to authenticated
  with check (kelmar.is_member_of(association_id)
              and kelmar.user_in_association(user_id, association_id));
create policy notifications_insert_to_staff on public.notifications for insert
  to authenticated
  with check (association_id is null and kelmar.is_staff_user(user_id)
              and kelmar.my_association_id() is not null
              and kelmar.is_member_of(kelmar.my_association_id()));
create policy notifications_insert_staff on public.notifications for insert
  to authenticated with check ((select kelmar.is_staff()));

-- Only the read flag changes after the insert.
create or replace function kelmar.notifications_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and not kelmar.changed_columns(to_jsonb(old), to_jsonb(new)) <@ array['is_read'] then
    raise exception 'only is_read may change' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger notifications_30_guard before update on public.notifications
  for each row execute function kelmar.notifications_guard();

revoke all on public.notifications from anon;
select kelmar.restrict_writes_to_open_associations('public.notifications');

-- Conversations and messages -------------------------------------------------------------------

create table public.conversations (
  id uuid primary key default gen_random_uuid(),
  user_one_id uuid not null,
  user_two_id uuid not null,
  association_id uuid,
  last_message text,
  last_message_sender_id uuid,
  last_message_time timestamptz,
  unread_count_user_one integer not null default 0,
  unread_count_user_two integer not null default 0,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint conversations_user_one_id_fkey foreign key (user_one_id)
    references public.users (id) on delete cascade,
  constraint conversations_user_two_id_fkey foreign key (user_two_id)
    references public.users (id) on delete cascade,
  constraint conversations_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade
);
-- One conversation per pair, whichever of the two started it.
create unique index conversations_pair_key
  on public.conversations (least(user_one_id, user_two_id), greatest(user_one_id, user_two_id));
create index conversations_user_two_idx on public.conversations (user_two_id);

create policy conversations_select_participant on public.conversations for select
  to authenticated
  using ((select auth.uid()) in (user_one_id, user_two_id));
create policy conversations_update_participant on public.conversations for update
  to authenticated
  using ((select auth.uid()) in (user_one_id, user_two_id))
  with check ((select auth.uid()) in (user_one_id, user_two_id));

-- A participant only clears their own unread counter.
create or replace function kelmar.conversations_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  changed text[];
  own text := case when old.user_one_id = auth.uid() then 'unread_count_user_one'
                   else 'unread_count_user_two' end;
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if not changed <@ array[own] or (to_jsonb(new) ->> own)::int <> 0 then
    raise exception 'only your own unread counter may be cleared' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger conversations_30_guard before update on public.conversations
  for each row execute function kelmar.conversations_guard();

revoke all on public.conversations from anon;
revoke insert, delete on public.conversations from authenticated;
select kelmar.restrict_writes_to_open_associations('public.conversations');

create table public.messages (
  id uuid primary key default gen_random_uuid(),
  conversation_id uuid not null,
  sender_id uuid not null,
  receiver_id uuid not null,
  message text not null,
  is_read boolean not null default false,
  created_at timestamptz not null default now(),
  constraint messages_conversation_id_fkey foreign key (conversation_id)
    references public.conversations (id) on delete cascade,
  constraint messages_sender_id_fkey foreign key (sender_id)
    references public.users (id) on delete cascade,
  constraint messages_receiver_id_fkey foreign key (receiver_id)
    references public.users (id) on delete cascade
);
create index messages_conversation_created_idx on public.messages (conversation_id, created_at);
create index messages_receiver_unread_idx on public.messages (receiver_id) where not is_read;

create policy messages_select_party on public.messages for select
  to authenticated
  using ((select auth.uid()) in (sender_id, receiver_id));
-- The receiver marks messages read; nothing else changes.
create policy messages_update_receiver on public.messages for update
  to authenticated
  using (receiver_id = (select auth.uid())) with check (receiver_id = (select auth.uid()));

create or replace function kelmar.messages_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request()
     and (not kelmar.changed_columns(to_jsonb(old), to_jsonb(new)) <@ array['is_read']
          or new.is_read is not true) then
    raise exception 'only marking a message read is allowed' using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger messages_30_guard before update on public.messages
  for each row execute function kelmar.messages_guard();

revoke all on public.messages from anon;
revoke insert, delete on public.messages from authenticated;
select kelmar.restrict_writes_to_open_associations('public.messages');

-- Member invoices --------------------------------------------------------------------------------

create table public.member_invoices (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  member_id uuid not null,
  status text not null default 'unpaid',
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  constraint member_invoices_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint member_invoices_member_id_fkey foreign key (member_id)
    references public.users (id) on delete cascade
);
create index member_invoices_member_status_idx on public.member_invoices (member_id, status);
create index member_invoices_association_idx on public.member_invoices (association_id);

create policy member_invoices_select_own on public.member_invoices for select
  to authenticated using (member_id = (select auth.uid()));
create policy member_invoices_select_finance on public.member_invoices for select
  to authenticated using (kelmar.is_finance_reader(association_id));
create policy member_invoices_select_staff on public.member_invoices for select
  to authenticated using ((select kelmar.is_staff()));
create policy member_invoices_insert_finance on public.member_invoices for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and kelmar.user_in_association(member_id, association_id));
create policy member_invoices_update_finance on public.member_invoices for update
  to authenticated
  using (kelmar.is_finance_manager(association_id))
  with check (kelmar.is_finance_manager(association_id));

revoke all on public.member_invoices from anon;
revoke delete on public.member_invoices from authenticated;
select kelmar.restrict_writes_to_open_associations('public.member_invoices');

-- Realtime ---------------------------------------------------------------------------------------

select kelmar_meta.enable_realtime('public.activity_logs');
select kelmar_meta.enable_realtime('public.notifications');
select kelmar_meta.enable_realtime('public.conversations');
select kelmar_meta.enable_realtime('public.messages');
select kelmar_meta.enable_realtime('public.member_invoices');
